// Drives mapped to host directories: 8.3 names, DOS wildcards and attributes, read-only enforced,
// confinement to the drive's directory. A new file or directory gets its host name in the case
// the program wrote it. A symbolic link to a directory inside its drive is seen as a directory,
// listed as empty so that a tree deletion removes only the link; a link leading outside its
// drive is absent. Every path is resolved from the drive's directory descriptor and acted on
// through the descriptors resolved, so a concurrent change of the tree never leads an operation
// outside the drive. What an operation learns of the directories lives until the world may
// change (known_directories.h).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host/files/dos_path.h"
#include "platform/host/files/drive.h"
#include "platform/host/files/host_errors.h"
#include "platform/host/files/kernel_copy.h"
#include "platform/host/files/known_directories.h"
#include "platform/host/files/listing.h"

namespace einricht {

struct OpenHostFile {
  bool can_read = false;
  bool can_write = false;
  // Set for CreateMode::kReplaceWhenClosed: the file is written aside (unnamed, or under
  // `temporary` where the file system has no unnamed files) and put in place at its close.
  bool replaces = false;
  KnownPlace place;      // where it goes
  std::string target;    // its host name there
  std::string dos_name;  // and its DOS name
  bool target_existed = false;
  std::string temporary;  // the name it is written under; empty while it has none
};

// A DOS path resolved down to the directory that holds its last component.
struct Location {
  char drive = 0;
  std::vector<std::string> parents;  // DOS names from the root down to `place`
  KnownPlace place;                  // the directory holding `name`, open
  std::string name;                  // last component, cut; empty when the path is the root
  bool has_drive = false;            // the path named its drive
  bool trailing_separator = false;   // "C:\TALVEK\": names a directory, never a file

  const ResolvedDirectory& Directory() const { return place->directory; }
};

// Opens an entry found in `directory`: a file there, never through a link put in its place since,
// or the file a link leads to inside the drive (then only a regular file). A link leading out, or
// one in the entry's place since, is a missing file (ENOENT).
HostError OpenEntry(const ResolvedDirectory& directory, const HostEntry& entry, int flags, int& fd);

// What the directory drives share: the directories this operation knows, the searches alive, the
// files open and the copy in progress, so that a file of one drive is copied into one of another
// inside the kernel.
struct DirectoryDrives {
  // Files written aside get a temporary name from the start where `unnamed_temporaries` is false.
  explicit DirectoryDrives(bool unnamed) : unnamed_temporaries(unnamed) {}
  ~DirectoryDrives();  // closes the files still open; files written aside are dropped
  DirectoryDrives(const DirectoryDrives&) = delete;
  DirectoryDrives& operator=(const DirectoryDrives&) = delete;

  // The code of an operation in `directory` that met ENOENT: the directory was taken away
  // (3), or the whole drive (152).
  int VanishedCode(const ResolvedDirectory& directory) const;
  // Removes the temporary files of earlier runs in `directory`, once per run and directory.
  // `names`, when given, are the temporary names a reading of it found.
  void SweepStaleTemporaries(const ResolvedDirectory& directory,
                             const std::vector<std::string>* names = nullptr);
  // Once per operation; with the names of the operation's reading where it has one.
  void SweepStaleTemporaries(KnownDirectory& place);
  // The directory of a live search of `names` on `drive`.
  KnownPlace FromSearch(char drive, const DosDirectory& names) const;
  // Opens the directory `entry` of `parent` (a link to one of the drive included).
  int EnterDirectory(const ResolvedDirectory& parent, const HostEntry& entry,
                     ResolvedDirectory& directory) const;
  // The entry `dos_name` of `place` as Find answers it.
  std::optional<HostEntry> FindIn(KnownDirectory& place, const std::string& dos_name,
                                  bool with_attributes, int& code) const;
  // Before any other use of a file: the copy in progress leaves its files as plain chunks would.
  int SettledCode();

  bool unnamed_temporaries;
  std::map<FileHandle, OpenHostFile> files;
  // The chunked copy in progress into a file written aside; settled by any other file operation.
  std::optional<CopyRun> copy_run;
  // The directories of the searches not yet dropped: an operation on an entry of one acts on
  // its descriptor, so the tree deletion never leaves the directory it descended into.
  // Each search holds its token while it lasts.
  mutable std::vector<std::weak_ptr<const KnownPlace>> searched;
  mutable KnownDirectories known;
  // Directories already cleared of temporary files a killed run left behind.
  std::set<std::pair<dev_t, ino_t>> swept;
};

class DirectoryDrive : public Drive {
 public:
  // `directory` is the mapped one, absolute; `label` the volume label the host options give it,
  // in the form a search answers (empty: none); without one, `mounted_label` (where set) tells
  // the label of the file system mounted there now, when a search or the engine asks for it.
  DirectoryDrive(char letter, std::filesystem::path directory, std::string label,
                 DirectoryDrives& shared, const CurrentDirectories& current,
                 std::function<std::string()> mounted_label = {});

  int FindFirst(std::string_view pattern, std::uint8_t attribute_mask,
                DirectorySearch& search) override;
  int OpenFile(std::string_view path, int access, FileHandle& handle) override;
  int CreateFile(std::string_view path, CreateMode mode, FileHandle& handle) override;
  int ReadFile(FileHandle handle, void* buffer, std::uint32_t count) override;
  int WriteFile(FileHandle handle, const void* buffer, std::uint32_t count) override;
  int MoveFileBytes(FileHandle source, FileHandle destination, std::uint32_t count,
                    std::uint32_t& moved) override;
  int SeekFile(FileHandle handle, std::int32_t position) override;
  int FileSize(FileHandle handle, std::int32_t& size) override;
  int CloseFile(FileHandle handle) override;
  bool HoldsFile(FileHandle handle) const override;
  int DeleteFile(std::string_view path) override;
  int MakeDirectory(std::string_view path) override;
  int RemoveDirectory(std::string_view path) override;
  int LocateDirectory(std::string_view path, DosDirectory& names) override;
  int OpenHostDirectory(std::string_view path,
                        std::shared_ptr<const ResolvedDirectory>& directory) override;
  int OpenProgram(std::string_view path, std::size_t start_bytes, ProgramFile& program) override;
  std::int32_t FreeBytes() override;
  int DiskReset(std::set<dev_t>& synced) override;
  void Forget() override;
  DriveMount Mount() const override;
  std::filesystem::path CanonicalRoot() const override;
  std::optional<DosDirectory> DosNamesOfHost(const std::filesystem::path& host) const override;
  std::filesystem::path HostPathOf(std::string_view path) override;

 private:
  // The drive's directory, open: 152 when it is gone.
  int RootOf(std::shared_ptr<const DriveRoot>& root) const;
  // Resolves every component but the last, which must be directories. A last component that
  // is no valid name answers `bad_name_code`, once its directory is known to exist; `wildcards`
  // allows them there.
  int Locate(std::string_view path, bool wildcards, int bad_name_code, Location& location) const;
  // The entry a location names, if DOS sees one; `code` gets a listing failure.
  std::optional<HostEntry> Find(const Location& location, bool with_attributes, int& code) const;
  // A path that must name a directory (or a root): its DOS names and the directory, open.
  int LocateDirectory(std::string_view path, DosDirectory& names, KnownPlace& place);
  int CreateHostFile(std::string_view path, FileHandle& handle, CreateMode mode);

  char letter_;
  std::filesystem::path directory_;
  std::string label_;
  std::function<std::string()> mounted_label_;
  std::string Label() const { return label_.empty() && mounted_label_ ? mounted_label_() : label_; }
  DirectoryDrives& shared_;
  const CurrentDirectories& current_;
};

}  // namespace einricht

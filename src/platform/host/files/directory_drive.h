// What HostDos keeps between calls, and how it turns a DOS path into a place on the host. Shared
// by the files of HostDos only.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host/engine/dos_engine.h"
#include "platform/host/engine/machine.h"
#include "platform/host/files/dos_path.h"
#include "platform/host/engine/dosbox_engine.h"
#include "platform/host/files/host_errors.h"
#include "platform/host/files/listing.h"
#include "platform/host/host_dos.h"
#include "platform/host/images/image_drive.h"
#include "platform/host/files/kernel_copy.h"
#include "platform/host/files/known_directories.h"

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
  std::string temporary;   // the name it is written under; empty while it has none
  std::string created_as;  // the DOS path, traced once the file is in place
  char drive = 0;          // its drive's letter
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

struct HostDos::State {
  State(DriveTable table, HostDosOptions host_options, Trace& host_trace, ChildTerminal* terminal)
      : drives(std::move(table)),
        options(std::move(host_options)),
        trace(host_trace),
        child_terminal(terminal),
        unnamed_temporaries(!options.named_temporaries) {}

  DriveTable drives;
  HostDosOptions options;
  Trace& trace;
  ChildTerminal* child_terminal;
  // Where a DOS program's screen is mirrored and its keys come from; null: nowhere.
  DosChildConsole* dos_console = nullptr;
  TextScreen* dos_screen = nullptr;
  bool unnamed_temporaries;
  char current_drive = 0;
  std::map<char, DosDirectory> current;
  std::map<FileHandle, OpenHostFile> files;
  // The chunked copy in progress into a file written aside; settled by any other file operation.
  std::optional<CopyRun> copy_run;
  std::string program_path;
  ImageDrives images{drives, current_drive, current};
  // The directories of the searches not yet dropped: an operation on an entry of one acts on
  // its descriptor, so the tree deletion never leaves the directory it descended into.
  // Each search holds its token while it lasts.
  mutable std::vector<std::weak_ptr<const KnownPlace>> searched;
  mutable KnownDirectories known;
  // The DOS machine the DOS programs run in, from the first of them on (the machine after the
  // engine, which it uses).
  std::unique_ptr<DosBoxEngine> dos_engine;
  std::unique_ptr<DosMachine> dos_machine;
  // The drives whose names changed since the last DOS program ran (the setup made or removed
  // something there, or a host program ran): the engine's listing of them is dropped.
  std::set<char> changed_for_dos;
  // Directories already cleared of temporary files a killed run left behind.
  std::set<std::pair<dev_t, ino_t>> swept;

  // A drive's directory, open: 15 when it is not mapped, 152 when it is gone.
  int RootOf(char letter, std::shared_ptr<const DriveRoot>& root) const;
  // The code of an operation in `directory` that met ENOENT: the directory was taken away
  // (3), or the whole drive (152).
  int VanishedCode(const ResolvedDirectory& directory) const;
  // Removes the temporary files of earlier runs in `directory`, once per run and directory.
  // `names`, when given, are the temporary names a reading of it found.
  void SweepStaleTemporaries(const ResolvedDirectory& directory,
                             const std::vector<std::string>* names = nullptr);
  // Once per operation; with the names of the operation's reading where it has one.
  void SweepStaleTemporaries(KnownDirectory& place);
  // Resolves every component but the last, which must be directories. A last component that
  // is no valid name answers `bad_name_code`, once its directory is known to exist; `wildcards`
  // allows them there.
  int Locate(std::string_view path, bool wildcards, int bad_name_code, Location& location) const;
  // The entry a location names, if DOS sees one; `code` gets a listing failure.
  std::optional<HostEntry> Find(const Location& location, bool with_attributes, int& code) const;
  // The entry `dos_name` of `place` as Find answers it.
  std::optional<HostEntry> FindIn(KnownDirectory& place, const std::string& dos_name,
                                  bool with_attributes, int& code) const;
  // A path that must name a directory (or a root): its DOS names and the directory, open (null
  // on an image drive).
  int LocateDirectory(std::string_view path, char& drive, DosDirectory& names, KnownPlace& place);
  // The directory of a live search of `names` on `drive`.
  KnownPlace FromSearch(char drive, const DosDirectory& names) const;
  // Opens the directory `entry` of `parent` (a link to one of the drive included).
  int EnterDirectory(const ResolvedDirectory& parent, const HostEntry& entry,
                     ResolvedDirectory& directory) const;
  // "C:\TALVEK", "C:\" at a root.
  std::string DosForm(char drive, const DosDirectory& names) const;
  // The DOS drive and names of a canonical host path inside a mapped drive, every component
  // being seen by DOS.
  std::optional<std::pair<char, DosDirectory>> DosPathOfHost(
      const std::filesystem::path& host) const;
  // The letter of a drive number (0 the current drive, 1 A, ...), 0 when there is none.
  char DriveLetter(int drive_number) const;
  // Sets the start directory and the program path.
  void Start();
  // The world a DOS program sees: every mapped drive at its directory, the current drive and
  // the current directory of each drive.
  DosWorld World() const;
};

}  // namespace einricht

// One DOS drive as the DOS services reach it: an interface with one implementation per kind of
// drive (a host directory, directory_drive.h; an image, images/image_drive.h), made once from
// the drive table. The DOS services above ask the drive, never its kind.
//
// Paths are whole DOS paths in code page 437 whose drive (named, or the current one) is this
// drive; relative ones start from the current directories the caller keeps (dos_path.h). Every
// operation answers 0 or a DOS result code of dos_codes.h, with the codes the Dos operation of
// the same name gives (dos.h), unless it says otherwise here. A handle is one this drive opened
// or created and has not closed: the caller knows which drive owns each.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "platform/dos.h"
#include "platform/host/files/descriptors.h"
#include "platform/host/files/dos_path.h"

namespace einricht {

// What a drive keeps of a search that it examines entry by entry (DirectorySearch::rest, made
// from a shared_ptr<const SearchRest>): it goes on by itself, whoever asks.
class SearchRest {
 public:
  virtual ~SearchRest() = default;
  // The next entry of `search` after its `pending` ones: 0 with `search.entry` set, 18 when there
  // are no more, or the code of a failure to read the directory.
  virtual int Next(DirectorySearch& search) const = 0;
};

// A program file as a child is started from it.
struct ProgramFile {
  std::string start;  // its first bytes, as many as asked where it has so many
  std::uint64_t size = 0;
  bool readable = true;  // false: it may be run but not read (`start` is empty)
  Descriptor host_file;  // the host file the host runs; empty where there is none (an image)
  std::filesystem::path host_path;  // for the child's argv[0]; empty where there is no host file
};

// How a DOS engine is shown the drive.
struct DriveMount {
  std::filesystem::path path;  // the host directory (canonical where it can be told), or a file
  bool image = false;          // `path` is an image file, mounted from a private copy
  std::string label;           // a directory's volume label as a search answers it; empty: none
};

class Drive {
 public:
  virtual ~Drive() = default;

  // Find first: puts what it finds into `search`, whose `pending` and `rest` are empty - the
  // entries found at once in `pending`, what it examines later as a SearchRest in `rest` - and
  // answers 0 (the caller takes the first entry as find next does) or the failure's code.
  virtual int FindFirst(std::string_view pattern, std::uint8_t attribute_mask,
                        DirectorySearch& search) = 0;

  // Opens an existing file; `access` 0 read, 1 write, 2 read and write.
  virtual int OpenFile(std::string_view path, int access, FileHandle& handle) = 0;
  virtual int CreateFile(std::string_view path, CreateMode mode, FileHandle& handle) = 0;
  virtual int ReadFile(FileHandle handle, void* buffer, std::uint32_t count) = 0;
  virtual int WriteFile(FileHandle handle, const void* buffer, std::uint32_t count) = 0;
  // Moves up to `count` bytes from `source` (a file of any drive) into `destination` (one of
  // this drive) within the host, where both files allow it, as ReadFile and WriteFile would;
  // `moved` tells how many. What it leaves the caller moves through a buffer. A code only for a
  // failure of what it moved (a write fault, a full disk).
  virtual int MoveFileBytes(FileHandle source, FileHandle destination, std::uint32_t count,
                            std::uint32_t& moved) = 0;
  virtual int SeekFile(FileHandle handle, std::int32_t position) = 0;
  virtual int FileSize(FileHandle handle, std::int32_t& size) = 0;
  // A file written aside is put in place here. A failure before the file is closed leaves it
  // open (HoldsFile tells).
  virtual int CloseFile(FileHandle handle) = 0;
  virtual bool HoldsFile(FileHandle handle) const = 0;
  virtual int DeleteFile(std::string_view path) = 0;

  virtual int MakeDirectory(std::string_view path) = 0;
  virtual int RemoveDirectory(std::string_view path) = 0;
  // A path that must name a directory (or the root): its DOS names from the root.
  virtual int LocateDirectory(std::string_view path, DosDirectory& names) = 0;
  // The same, for a host program to work in: its host directory, held open while `directory`
  // lives. 5 where the drive has no host directories.
  virtual int OpenHostDirectory(std::string_view path,
                                std::shared_ptr<const ResolvedDirectory>& directory) = 0;

  // The program file `path` names, opened, with `start_bytes` of its start read: 2 when it or
  // its directory does not exist, 5 when it is no file (a directory) or cannot be opened.
  virtual int OpenProgram(std::string_view path, std::size_t start_bytes, ProgramFile& program) = 0;

  // As Dos::FreeBytes of this drive: capped at 2147483647, -1 when it cannot be read.
  virtual std::int32_t FreeBytes() = 0;
  // Service 0Dh for this drive: what was written is on the disk, unless its file system is in
  // `synced` already (which then gets it).
  virtual int DiskReset(std::set<dev_t>& synced) = 0;
  // The world may have changed (a child ran): what the drive learnt of the host is forgotten.
  virtual void Forget() = 0;

  virtual DriveMount Mount() const = 0;
  // The host directory the drive is, canonical, for the host paths that lie inside it; empty
  // where it has none or it cannot be told.
  virtual std::filesystem::path CanonicalRoot() const = 0;
  // The DOS names of a canonical host path inside CanonicalRoot, every component being one DOS
  // sees; nullopt when it cannot be told.
  virtual std::optional<DosDirectory> DosNamesOfHost(const std::filesystem::path& host) const = 0;
  // As HostDos::HostPathOf (host_dos.h); empty where there is no host file.
  virtual std::filesystem::path HostPathOf(std::string_view path) = 0;
};

}  // namespace einricht

// The DOS services over drives and files, the running program, child programs and memory.
// Paths are DOS paths in code page 437 ("C:\TALVEK\SYS\A.DAT", relative ones against the current
// drive and directory). Every operation that can fail answers 0 or a DOS result code of
// dos_codes.h; each operation below says which.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_codes.h"

namespace einricht {

enum Attribute : std::uint8_t {
  kReadOnly = 0x01,
  kHidden = 0x02,
  kSystem = 0x04,
  kVolumeLabel = 0x08,
  kDirectory = 0x10,
  kArchive = 0x20,
};

struct DirectoryEntry {
  std::string name;  // 8.3, upper case, code page 437
  std::uint8_t attribute = 0;
  std::int32_t size = 0;
};

// One search, as find first and find next keep it; each level of a tree walk owns its own.
struct DirectorySearch {
  DirectoryEntry entry;                 // the entry of the last call that answered 0
  std::vector<DirectoryEntry> pending;  // held by the implementation
  std::size_t next = 0;
  // The rest of a search that examines entries only as it reaches them: what the implementation
  // keeps of the directory (never changed, so copies of a search may share it) and how far this
  // search has come through it.
  std::shared_ptr<const void> rest;
  std::size_t rest_next = 0;
};

using FileHandle = int;

// How a created file takes the place of an existing one.
enum class CreateMode {
  kTruncate,           // as DOS: an existing file is emptied and reused at once
  kReplaceWhenClosed,  // written aside and put in place by a successful close; until then (and
                       // if the program ends first) the old file stays as it was
};

class Dos {
 public:
  virtual ~Dos() = default;

  // Find first: the entries of the pattern's directory whose names match its last component
  // (DOS wildcards) and whose attributes pass the mask (hidden, system, directory and volume
  // entries only when the mask holds their bit). 0 with `entry` set; 18 when the directory
  // exists but nothing matches; 3 when the directory is missing; 15, 152 for the drive.
  virtual int FindFirst(std::string_view pattern, std::uint8_t attribute_mask,
                        DirectorySearch& search) = 0;
  // Find next: 0 with the next entry, 18 when there are no more.
  virtual int FindNext(DirectorySearch& search) = 0;

  // Open an existing file. The open mode is the DOS access byte: its low three bits 0 read,
  // 1 write, 2 read and write; the sharing bits are accepted and ignored.
  virtual int OpenFile(std::string_view path, std::uint8_t open_mode, FileHandle& handle) = 0;
  // Create a file for reading and writing (replacing one of the same name, see CreateMode).
  // EXE, COM and BAT files are made executable.
  virtual int CreateFile(std::string_view path, FileHandle& handle,
                         CreateMode mode = CreateMode::kTruncate) = 0;
  // Reads exactly `count` bytes; fewer available is 100 (the bytes read stay in the buffer).
  virtual int ReadFile(FileHandle handle, void* buffer, std::uint32_t count) = 0;
  // Writes exactly `count` bytes; fewer stored (a full disk) is 101.
  virtual int WriteFile(FileHandle handle, const void* buffer, std::uint32_t count) = 0;
  // Moves `count` bytes from `source` to `destination` as ReadFile of `buffer` then WriteFile
  // would, with their codes (100, 101 included); `failed_reading` tells which side a failure is
  // on. A host may move them without the buffer.
  virtual int CopyFileBytes(FileHandle source, FileHandle destination, void* buffer,
                            std::uint32_t count, bool& failed_reading) {
    failed_reading = true;
    if (int code = ReadFile(source, buffer, count)) return code;
    failed_reading = false;
    return WriteFile(destination, buffer, count);
  }
  virtual int SeekFile(FileHandle handle, std::int32_t position) = 0;
  // 107 (size unchanged) for a file of 2 GiB or more: no 32-bit size tells it truly.
  virtual int FileSize(FileHandle handle, std::int32_t& size) = 0;
  virtual int CloseFile(FileHandle handle) = 0;
  virtual int DeleteFile(std::string_view path) = 0;

  virtual int MakeDirectory(std::string_view path) = 0;
  virtual int RemoveDirectory(std::string_view path) = 0;
  // "D:" makes D the current drive only; a path with a drive letter also selects that drive.
  // An empty path changes nothing and answers 0.
  virtual int ChangeDirectory(std::string_view path) = 0;
  // The current directory of a drive (0 the current drive, 1 A, 2 B, ...) as "C:\TALVEK" or
  // "C:\" at a root. 15 for a drive that is not mapped.
  virtual int CurrentDirectory(int drive_number, std::string& directory) = 0;

  // Free bytes for the user on a drive (0 current, 1 A, ...), capped at 2147483647; -1 for a
  // drive that does not exist or cannot be read.
  virtual std::int32_t FreeBytes(int drive_number) = 0;
  // The full path of the running program, "A:\EINRICHT.EXE"; empty when it cannot be told.
  virtual std::string ProgramPath() = 0;

  // Load and execute: runs the program with the command tail (cut to 126 characters) in the
  // current drive and directory and waits for it, at most until the child timeout. A host
  // program gets the tail split at blanks into its arguments; a DOS program gets it as it is.
  // 0 when it ran to its end, whatever its own exit status; 2 when the program file does not
  // exist (nor its directory). Any other result: it is there but could not be run: 5 it cannot
  // be started (a host file that cannot be executed, a DOS program with no DOS engine or an
  // engine that failed), 8 too little memory, 15 or 152 for its drive, kRunTimedOut when it was
  // stopped by the child timeout, kRunCancelled when the user cancelled while it ran.
  virtual int RunProgram(std::string_view program, std::string_view tail) = 0;
  // Service 0Dh, disk reset: what this run and the programs it ran wrote is on the disk when it
  // answers 0; else the result code of the failure. Nothing to do where nothing is kept back.
  virtual int DiskReset() { return 0; }
  // Service 4Ah and the vector swap: nothing to do on a host, kept so the order stays visible.
  virtual void ResizeMemoryBlock(std::uint32_t paragraphs) = 0;
  virtual void SwapInterruptVectors() = 0;
};

}  // namespace einricht

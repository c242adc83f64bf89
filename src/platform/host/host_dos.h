// host/: the DOS services and BIOS on the host, over host directories and images, and child
// programs. The DOS services keep the current drive and directories, hand each operation to the
// drive it lies on (files/drive.h: each drive of its kind, made once from the drive table) and
// trace what changed; child programs run directly (never through a shell): host programs on the
// host, DOS programs (told by their first bytes) through the DOS engine.
// The trace's run line ends in the child's exit status (128 + the signal that ended it), or in
// "not started (CODE)" with the result code when it could not be started, or in "timed out".
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/host/files/drive_table.h"
#include "platform/host/files/host_errors.h"
#include "platform/trace.h"

namespace einricht {

class DosChildConsole;
class TextScreen;

struct HostDosOptions {
  // "X:\PATH" to start in; empty: the host's working directory if it lies inside a mapped
  // drive, else the root of the lowest mapped drive.
  std::string start_directory;
  // "X:\...\EINRICHT.EXE"; empty: the host executable's path if it lies inside a mapped drive,
  // else the start directory followed by EINRICHT.EXE.
  std::string program_path;
  std::filesystem::path host_executable;  // for the default program path
  // The engine that runs DOS programs; a bare name is looked up in PATH.
  std::filesystem::path dos_engine = "dosbox";
  int child_timeout_seconds = 600;  // a child still running then is stopped; 0: no limit
  // The volume labels of directory drives (a diskette copied file by file has lost its own), in
  // the form a search answers them (files/volume_label.h); an image drive has the one it holds.
  std::map<char, std::string> volume_labels = {};
  // The DOS engine runs in a sandbox; false (--dos-sandbox=off) runs it unconfined.
  bool dos_sandbox = true;
  // Sandboxed, the engine sees the directory drives through the name view (DosRunOptions).
  bool dos_name_view = true;
  std::filesystem::path dos_name_view_program = {};  // empty: the one found beside us
  // Told how far the reading of a device drive's medium is (0 to 100 percent, 100 at its end):
  // a real diskette takes half a minute, before any prompt is drawn.
  std::function<void(char drive, int percent)> device_reading = {};
  // Files written aside get a temporary name from the start, as on a file system without
  // unnamed files (for the tests of that way).
  bool named_temporaries = false;
};

class HostDos : public Dos {
 public:
  // child_terminal may be null (headless): the child then reads its standard input from
  // /dev/null and inherits standard output and error as they are; a DOS program's output goes
  // to standard output.
  HostDos(DriveTable drives, HostDosOptions options, Trace& trace, ChildTerminal* child_terminal);
  ~HostDos() override;  // closes open files; files created to replace others are dropped

  // DOS programs from now on show their screen on page 1 of `screen` through `console`, which
  // also gives them their keys and takes their output as they write it.
  void MirrorDosChildrenOn(DosChildConsole* console, TextScreen* screen);

  int FindFirst(std::string_view pattern, std::uint8_t attribute_mask,
                DirectorySearch& search) override;
  int FindNext(DirectorySearch& search) override;
  int OpenFile(std::string_view path, std::uint8_t open_mode, FileHandle& handle) override;
  int CreateFile(std::string_view path, FileHandle& handle,
                 CreateMode mode = CreateMode::kTruncate) override;
  int ReadFile(FileHandle handle, void* buffer, std::uint32_t count) override;
  int WriteFile(FileHandle handle, const void* buffer, std::uint32_t count) override;
  int CopyFileBytes(FileHandle source, FileHandle destination, void* buffer, std::uint32_t count,
                    bool& failed_reading) override;
  int SeekFile(FileHandle handle, std::int32_t position) override;
  int FileSize(FileHandle handle, std::int32_t& size) override;
  int CloseFile(FileHandle handle) override;
  int DeleteFile(std::string_view path) override;
  int MakeDirectory(std::string_view path) override;
  int RemoveDirectory(std::string_view path) override;
  int ChangeDirectory(std::string_view path) override;
  int CurrentDirectory(int drive_number, std::string& directory) override;
  std::int32_t FreeBytes(int drive_number) override;
  std::string ProgramPath() override;
  int RunProgram(std::string_view program, std::string_view tail) override;
  // Whether the file at `path` would run as a DOS program.
  bool IsDosProgram(std::string_view path);
  // syncfs of the file system of every directory drive (the run's children write where they
  // like on them), each once.
  int DiskReset() override;
  void ResizeMemoryBlock(std::uint32_t paragraphs) override;
  void SwapInterruptVectors() override;

  // Why DOS programs would see the directory drives without the name view, where a DOS engine
  // is there to run them; empty when they see them through it, or no engine is there.
  std::string DosRunsWithoutNameView() const;

  // The host path a DOS path names (for tests and diagnostics): the entry's own host name when it
  // exists, else the name as written in its existing directory; empty when the directory cannot
  // be resolved inside its drive.
  std::filesystem::path HostPathOf(std::string_view dos_path);
  // Why DOS programs could not be started, as the engine said: a line each (UTF-8), for
  // standard error once the terminal is given back; the screen tells only that they could not.
  const std::vector<std::string>& Reasons() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace einricht

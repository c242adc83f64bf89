// What HostDos keeps between calls: the drives (each of its kind, files/drive.h), the current
// directories, the drive of each open file, and the DOS machine. Shared by the files of HostDos
// only.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host/engine/dos_engine.h"
#include "platform/host/engine/dosbox_engine.h"
#include "platform/host/engine/machine.h"
#include "platform/host/files/directory_drive.h"
#include "platform/host/files/dos_path.h"
#include "platform/host/files/drive.h"
#include "platform/host/host_dos.h"
#include "platform/host/processes/program_kind.h"

namespace einricht {

struct HostDos::State {
  State(DriveTable drive_table, HostDosOptions host_options, Trace& host_trace,
        ChildTerminal* terminal);

  DriveTable table;
  HostDosOptions options;
  Trace& trace;
  ChildTerminal* child_terminal;
  // Where a DOS program's screen is mirrored and its keys come from; null: nowhere.
  DosChildConsole* dos_console = nullptr;
  TextScreen* dos_screen = nullptr;
  CurrentDirectories current;
  std::string program_path;

  // The DOS machine the DOS programs run in, from the first of them on (the machine after the
  // engine, which it uses).
  std::unique_ptr<DosBoxEngine> dos_engine;
  std::unique_ptr<DosMachine> dos_machine;
  // The drives whose names changed since the last DOS program ran (the setup made or removed
  // something there, or a host program ran): the engine's listing of them is dropped.
  std::set<char> changed_for_dos;
  // Why runs could not be started, where the engine said, for standard error at the end.
  std::vector<std::string> reasons;

  DirectoryDrives directories;  // what the directory drives share
  std::map<char, std::unique_ptr<Drive>> drives;
  struct OpenFile {
    Drive* drive = nullptr;
    char letter = 0;
    // A file that replaces another only at its close is traced then, as `created_as`.
    bool replaces = false;
    std::string created_as;
  };
  std::map<FileHandle, OpenFile> files;

  // The drive of a path (its own or the current one), with its letter; null when it is not mapped.
  Drive* DriveOf(std::string_view path, char& letter);
  Drive* DriveNamed(char letter);
  // The letter of a drive number (0 the current drive, 1 A, ...), 0 when there is none.
  char DriveLetter(int drive_number) const;
  // "C:\TALVEK", "C:\" at a root.
  std::string DosForm(char drive, const DosDirectory& names) const;
  // The DOS drive and names of a canonical host path inside a mapped drive, every component
  // being seen by DOS.
  std::optional<std::pair<char, DosDirectory>> DosPathOfHost(
      const std::filesystem::path& host) const;
  // Sets the start directory and the program path.
  void Start();
  // A change of the tree (delete, mkdir, rmdir) by the drive of `path`, traced as `event PATH`
  // once it succeeded.
  int ChangeTree(std::string_view path, const char* event, int (Drive::*change)(std::string_view));

  // A child program, opened to be run in the current directory.
  struct Child {
    std::string_view path;  // as the run names it, cut to a DOS path's length
    ProgramFile file;
    ProgramKind kind = ProgramKind::kDos;
    bool dos = true;
    std::shared_ptr<const ResolvedDirectory> working;  // a host program's working directory
  };
  // How a child's run ended.
  struct ChildEnd {
    int start_code = 0;         // the DOS code of a child that could not be started
    std::string start_reason;   // why, where the engine said
    bool keys_ran_out = false;  // headless, the keys ran out while it waited for one
    bool timed_out = false;
    bool cancelled = false;
    int exit_status = 0;
  };
  // The steps of a run: the program file and the current directory `directory` (its DOS form)
  // checked as DOS's loader checks them, then the child run as its kind is.
  int OpenChild(std::string_view path, const std::string& directory, Child& child);
  ChildEnd RunDosChild(const Child& child, std::string_view tail);
  ChildEnd RunHostChild(const Child& child, std::string_view tail);
  // On a terminal, when the current drive holds DOS programs, the DOS machine starts while the
  // first screens are shown.
  void StartDosMachineEarly(HostDos& dos);
  // The world a DOS program sees: every mapped drive as the engine mounts it, the current drive
  // and the current directory of each drive.
  DosWorld World() const;
};

}  // namespace einricht

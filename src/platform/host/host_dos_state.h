// What HostDos keeps between calls, and how it turns a DOS path into a place on the host. Shared
// by the files of HostDos only.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/dos_engine.h"
#include "platform/host/dos_path.h"
#include "platform/host/host_directory.h"
#include "platform/host/host_dos.h"
#include "platform/host/image_drive.h"

namespace einricht {

struct OpenHostFile {
  bool can_read = false;
  bool can_write = false;
  std::filesystem::path replace_target;  // set for CreateMode::kReplaceWhenClosed
  std::filesystem::path temporary;       // the file written aside until the close
  std::string created_as;                // the DOS path, traced once the file is in place
};

// A DOS path resolved down to the directory that holds its last component.
struct Location {
  char drive = 0;
  std::filesystem::path root;        // canonical host directory of the drive
  std::vector<std::string> parents;  // DOS names from the root down to `directory`
  std::filesystem::path directory;   // host path of the directory holding `name`
  std::string name;                  // last component, cut; empty when the path is the root
  bool has_drive = false;            // the path named its drive
  bool trailing_separator = false;   // "C:\TALVEK\": names a directory, never a file
};

struct HostDos::State {
  State(DriveTable table, HostDosOptions host_options, Trace& host_trace, ChildTerminal* terminal)
      : drives(std::move(table)),
        options(std::move(host_options)),
        trace(host_trace),
        child_terminal(terminal) {}

  DriveTable drives;
  HostDosOptions options;
  Trace& trace;
  ChildTerminal* child_terminal;
  char current_drive = 0;
  std::map<char, DosDirectory> current;
  std::map<FileHandle, OpenHostFile> files;
  std::string program_path;
  ImageDrives images{drives, current_drive, current};

  // The canonical host directory of a drive: 15 when it is not mapped, 152 when it is gone.
  int RootOf(char letter, std::filesystem::path& root) const;
  // Resolves every component but the last, which must be directories. A last component that
  // is no valid name answers `bad_name_code`, once its directory is known to exist; `wildcards`
  // allows them there.
  int Locate(std::string_view path, bool wildcards, int bad_name_code, Location& location) const;
  // The entry a location names, if DOS sees one; `code` gets a listing failure.
  std::optional<HostEntry> Find(const Location& location, bool with_attributes, int& code) const;
  // A path that must name a directory (or a root): its DOS names and host path (empty on an
  // image drive).
  int LocateDirectory(std::string_view path, char& drive, DosDirectory& names,
                      std::filesystem::path& host);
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

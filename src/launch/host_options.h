// The host options of einricht: the drive table, where to start, headless mode and its files.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/files/drive_table.h"

namespace einricht {

struct HostOptions {
  DriveTable drives;  // TALVEK_DRIVES, then --demo, then each --drive for its letter
  // Both DOS paths, turned from UTF-8 into code page 437 as typed keys are.
  std::string start_directory;  // --cd "X:\PATH"; empty: the host DOS decides
  std::string program_path;     // --program "X:\...\EINRICHT.EXE"; empty: the host DOS decides
  // --label X=NAME: the volume labels of directory drives, in the form a search answers them.
  std::map<char, std::string> volume_labels;
  bool monochrome = false;
  int users = 1;             // --users N, 1 to 255: the network users of a fresh installation
  bool users_given = false;  // --users given, which an answers file may not give again
  bool headless = false;     // --keys or --answers given
  std::string keys_file;     // "-" for standard input; empty: no key script
  std::string answers_file;  // --answers FILE, "-" for standard input; empty: no answers
  std::string screen_file;   // empty: no dumps
  bool screen_on_wait = false;
  std::string trace_file;   // empty: the trace stays in memory
  std::string record_file;  // empty: the terminal session is not recorded
  bool real_time = false;
  std::string dos_engine;           // --dos-engine PROGRAM; empty: TALVEK_DOS_ENGINE, else dosbox
  int child_timeout_seconds = 600;  // --child-timeout SECONDS
  bool dos_sandbox = true;          // --dos-sandbox=off: the DOS engine runs unconfined
  std::string demo_directory;       // empty: no demo world
  bool help = false;
  bool version = false;
  bool list_printers = false;
};

struct HostOptionsResult {
  HostOptions options;
  std::string error;  // empty when the options are right; else what is wrong with them
};

// arguments: the command line without the program name; drives_environment: the value of
// TALVEK_DRIVES, or null when it is not set.
HostOptionsResult ParseHostOptions(const std::vector<std::string>& arguments,
                                   const char* drives_environment);

// The number of network users of --users and of the answer "users": 1 to 255, digits only.
std::optional<int> UserCount(std::string_view text);

// The --help text: the options, the key script, the exit codes and two examples.
std::string HostUsage();

// The line after a wrong option's one-line error.
constexpr char kHelpPointer[] = "Try 'einricht --help'.";

}  // namespace einricht

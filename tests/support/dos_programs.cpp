// Finds our assembled DOS programs and the DOS engine for the tests.
#include "support/dos_programs.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/host/engine/dos_engine.h"
#include "support/host_files.h"

namespace einricht::testing {
namespace {

// Tells the tests whether DOS programs can run here, and inspects the processes they start. The
// checks answer an empty string for yes and a reason otherwise, the name view check building on
// the plain DOS one. The process queries take a snapshot of /proc, so their answers can be
// outdated at once.
bool OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream directories(path ? path : "");
  std::string directory;
  while (std::getline(directories, directory, ':')) {
    if (!directory.empty() && ::access((directory + "/" + name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

}  // namespace

std::filesystem::path DosProgramsDirectory() {
#ifdef EINRICHT_DOS_PROGRAMS_DIR
  return EINRICHT_DOS_PROGRAMS_DIR;
#else
  return {};
#endif
}

std::string MissingForDosTests() {
  if (DosProgramsDirectory().empty()) return "nasm was missing at build time: no DOS programs";
  if (!OnPath("dosbox")) return "dosbox is not installed (Debian dosbox): no DOS engine";
  return "";
}

// The processes below this one whose command name is `name`.
std::vector<pid_t> DescendantsNamed(const std::string& name) {
  std::map<pid_t, pid_t> parent_of;
  std::map<pid_t, std::string> name_of;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string pid_text = entry.path().filename();
    if (pid_text.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    // A process may end between the listing and this read; it is then skipped.
    if (!std::getline(stat, line)) continue;
    // The command name may itself contain blanks or parentheses, hence the first opening and the
    // last closing one. Linux cuts it to 15 characters, so a longer `name` finds nothing.
    const std::size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    const pid_t pid = std::stoi(pid_text);
    name_of[pid] = line.substr(open + 1, close - open - 1);
    // In "42 (sh) S 7 ..." the closing parenthesis is at 6, so parsing starts at 10 and yields 7.
    parent_of[pid] = std::stoi(line.substr(close + 4));  // ") S PPID"
  }
  std::vector<pid_t> found;
  for (const auto& [pid, command] : name_of) {
    if (command != name) continue;
    // Climbs the parents until this process or the top is met. A parent missing from the snapshot
    // reads as 0, which ends the climb.
    for (pid_t up = parent_of[pid]; up > 1; up = parent_of[up]) {
      if (up == ::getpid()) {
        found.push_back(pid);
        break;
      }
    }
  }
  return found;
}

std::string MissingForNameViewTests() {
  if (std::string missing = MissingForDosTests(); !missing.empty()) return missing;
#ifdef EINRICHT_DOS_VIEW_BINARY
  DosRunOptions options;
  options.name_view_program = EINRICHT_DOS_VIEW_BINARY;
  std::string without;
  if (NameViewFor(options, without).empty()) return "no name view: " + without;
  return "";
#else
  return "libfuse3-dev was missing at build time: no name view";
#endif
}

int EnginesRunningBelow(const std::filesystem::path& base) {
  int count = 0;
  for (const auto& process : std::filesystem::directory_iterator("/proc")) {
    const std::string command = ReadHostFileOrEmpty(process.path() / "cmdline");
    // Arguments in cmdline are separated by NUL bytes, which this search passes over.
    if (command.find((base / "einricht-dos-").string()) != std::string::npos) ++count;
  }
  return count;
}

std::string DosProgram(const std::string& name) {
  std::string bytes = ReadHostFileOrEmpty(DosProgramsDirectory() / name);
  // The expectation is not fatal: the test is marked failed but goes on with empty bytes.
  EXPECT_FALSE(bytes.empty()) << "no DOS program " << name;
  return bytes;
}

}  // namespace einricht::testing

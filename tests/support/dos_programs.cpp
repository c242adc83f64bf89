// Finds our assembled DOS programs and the DOS engine for the tests.
#include "support/dos_programs.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "platform/host/engine/dos_engine.h"
#include "support/host_files.h"

namespace einricht::testing {
namespace {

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
    if (command.find((base / "einricht-dos-").string()) != std::string::npos) ++count;
  }
  return count;
}

std::string DosProgram(const std::string& name) {
  std::string bytes = ReadHostFileOrEmpty(DosProgramsDirectory() / name);
  EXPECT_FALSE(bytes.empty()) << "no DOS program " << name;
  return bytes;
}

}  // namespace einricht::testing

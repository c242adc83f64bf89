// Where the engine finds the drives and the name view; one run on a machine of its own.
#include "platform/host/engine/dos_engine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "platform/host/engine/machine.h"

namespace einricht {

std::filesystem::path SandboxDrivePath(char letter) {
  return std::filesystem::path("/dos") / std::string(1, letter);
}

std::filesystem::path DosNameViewProgram() {
  constexpr char kName[] = "einricht-dos-view";
  std::error_code error;
  const std::filesystem::path own = std::filesystem::read_symlink("/proc/self/exe", error);
  std::vector<std::filesystem::path> candidates;
  if (!error) candidates.push_back(own.parent_path() / kName);
#ifdef EINRICHT_DOS_VIEW_INSTALLED
  candidates.emplace_back(EINRICHT_DOS_VIEW_INSTALLED);
#endif
  for (const std::filesystem::path& candidate : candidates) {
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

namespace {

// Why /dev/fuse cannot serve the view; empty when it can. Opened and closed at once: only a
// mount would make it do anything.
std::string FuseDeviceProblem() {
  constexpr char kFuse[] = "/dev/fuse";
  const int device = ::open(kFuse, O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (device < 0) {
    if (errno == ENOENT) return "/dev/fuse is missing";
    return std::string("/dev/fuse cannot be opened (") + std::strerror(errno) + ")";
  }
  struct stat status {};
  const bool fuse = ::fstat(device, &status) == 0 && S_ISCHR(status.st_mode) &&
                    major(status.st_rdev) == 10 && minor(status.st_rdev) == 229;
  ::close(device);
  return fuse ? std::string() : std::string(kFuse) + " is no FUSE device";
}

}  // namespace

std::filesystem::path NameViewFor(const DosRunOptions& options, std::string& without) {
  without.clear();
  if (!options.name_view) return {};
  if (!options.sandbox) {
    without = "--dos-sandbox=off runs the DOS engine unconfined";
    return {};
  }
  const std::filesystem::path program =
      options.name_view_program.empty() ? DosNameViewProgram() : options.name_view_program;
  if (program.empty()) {
    without = "its program einricht-dos-view is not installed";  // not built, or removed
    return {};
  }
  without = FuseDeviceProblem();
  return without.empty() ? program : std::filesystem::path();
}

DosRunResult RunDosProgram(const DosEngine& engine, const DosWorld& world,
                           const DosCommand& command, const DosRunOptions& options) {
  DosMachine machine(engine);
  return machine.Run(world, command, options);
}

}  // namespace einricht

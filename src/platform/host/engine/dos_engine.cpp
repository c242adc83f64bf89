// Where the engine finds the drives and the name view; one run on a machine of its own.
#include "platform/host/engine/dos_engine.h"

#include <unistd.h>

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

DosRunResult RunDosProgram(const DosEngine& engine, const DosWorld& world,
                           const DosCommand& command, const DosRunOptions& options) {
  DosMachine machine(engine);
  return machine.Run(world, command, options);
}

}  // namespace einricht

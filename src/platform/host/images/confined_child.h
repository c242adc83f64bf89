// Work that must not harm us run in a child process of its own (a library reading untrusted
// files, which may crash, loop or allocate without end): limits of time, memory and file size,
// and no rights beyond the descriptors it is given and one directory of its own - Landlock
// where the kernel has it, and a seccomp filter that lets it compute, read, write, open files
// and end, but neither start programs, nor reach the network, nor signal another process.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace einricht {

struct ConfinedLimits {
  int seconds = 10;                               // of processor time and, doubled, of waiting
  std::uint64_t memory = 512ull * 1024 * 1024;    // its address space (not under ASan)
  std::uint64_t file_size = 64ull * 1024 * 1024;  // the largest file it writes
};

struct ConfinedResult {
  enum class End { kExited, kSignalled, kTimedOut, kNotStarted };
  End end = End::kNotStarted;
  int exit_code = 0;  // kExited
  int signal = 0;     // kSignalled
  std::string start_error;
};

// Runs `work` in the confined child and waits for it. The child has the descriptors `kept`
// under the numbers 3, 4, ... in their order (what `work` is given), /dev/null as its standard
// input and outputs, `directory` (its TMPDIR) as the only place it may open or make files, and
// ends with what `work` answers.
ConfinedResult RunConfined(const std::function<int(const std::vector<int>& fds)>& work,
                           const std::vector<int>& kept, const std::filesystem::path& directory,
                           const ConfinedLimits& limits = {});

}  // namespace einricht

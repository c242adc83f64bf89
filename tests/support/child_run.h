// Starts a program as a child process for a test and waits for it: its working directory, where
// its standard streams go, and the drive table it finds in the environment; never on the
// terminal the tests run in.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace einricht::testing {

struct ChildRun {
  std::filesystem::path program;
  std::vector<std::string> arguments;
  std::filesystem::path directory;  // working directory; empty: ours
  std::filesystem::path input = "/dev/null";
  std::filesystem::path output = "/dev/null";  // made or emptied
  // Standard error; empty: ours. The same path as `output` shares that file.
  std::filesystem::path error;
  std::optional<std::string> drives;  // TALVEK_DRIVES; unset when nullopt
  // Runs in the child just before the program starts (limits, signal dispositions).
  std::function<void()> setup;
};

// In a forked child before it starts a program for a test: a session of its own, without the
// controlling terminal, and standard input from /dev/null, so that nothing a test starts can
// read or write the terminal of whoever runs the tests (mtools, for one, asks on /dev/tty).
void LeaveTheTerminal();

// The child's exit code; 128 + the signal when one ended it, 126 when it could not enter its
// directory, 127 when the program could not be started.
int RunChild(const ChildRun& run);

}  // namespace einricht::testing

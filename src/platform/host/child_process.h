// Runs a host program directly (no shell) in a working directory with a given environment and
// waits for it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace einricht {

struct ChildResult {
  int start_error = 0;  // errno when the program could not be started, else 0
  int exit_status = 0;  // its exit code, or 128 + the signal that ended it
};

// argv[0] is `program` itself. The child starts in the directory open as `working_directory`,
// never in one looked up by its path again. Interrupt and quit from the terminal go to the child
// alone while the parent waits, as with system(). `input_from_null`: the child reads /dev/null
// instead of our standard input.
ChildResult RunChildProcess(const std::filesystem::path& program,
                            const std::vector<std::string>& arguments, int working_directory,
                            const std::vector<std::string>& environment,
                            bool input_from_null = false);

// The parent's environment with `name` set to `value`.
std::vector<std::string> EnvironmentWith(const std::string& name, const std::string& value);

}  // namespace einricht

// Runs a host program directly (no shell) in a working directory with a given environment and
// waits for it, at most until a timeout. The child runs below a keeper of ours that stops all it
// started when we die, however we die; we are the subreaper of what it leaves, so what leaves its
// process group is still ours to stop and to reap, and nothing it started outlives its run.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host/files/host_errors.h"

namespace einricht {

struct ChildResult {
  HostError start_error;   // why the program could not be started; no error when it ran
  int exit_status = 0;     // its exit code, or 128 + the signal that ended it
  bool timed_out = false;  // it was still running at the timeout and has been killed
  bool cancelled = false;  // the user typed Ctrl-C while it ran, and it has been killed
  bool stopped = false;    // its supervisor had it stopped
};

struct ChildOptions {
  bool input_from_null = false;       // read /dev/null instead of our standard input
  std::filesystem::path output_file;  // standard output and error go there; empty: ours
  int timeout_seconds = 0;            // 0: wait however long it runs
  bool search_path = false;           // a program name without a slash is looked up in PATH
  // When set, the file run is this descriptor's (`program` is then only argv[0]). A "#!" script
  // reads itself as /dev/fd/N, so for one the descriptor stays open in the child.
  int program_fd = -1;
  bool program_fd_stays_open = false;
  std::vector<int> inherited_fds;  // descriptors the child gets open, under the same numbers
  // Standard output and error go to this descriptor (in place of `output_file`); -1: not.
  int output_fd = -1;
  // When set, the child starts in a mount namespace of its own where a fresh file system lies
  // over this directory, holding each of `placed_mounts` (a detached mount, whose descriptor
  // then holds its place) and each of `placed_devices` (a device as stat gives it, usable by
  // the child's user alone) under its name.
  std::filesystem::path places;
  std::vector<std::pair<int, std::string>> placed_mounts;
  std::vector<std::pair<std::string, dev_t>> placed_devices;
  // When set, the child runs as this user and group alone, and can gain no privileges; made
  // devices are theirs.
  bool unprivileged = false;
  uid_t uid = 0;
  gid_t gid = 0;
  // When set, the child runs on a pseudo-terminal of its own, made like our terminal on
  // `relay_terminal_fd` (whose keys it then reads), and what it prints goes to `relay_output`.
  int relay_terminal_fd = -1;
  std::function<void(std::string_view)> relay_output;
  // When set, watches the running child in place of the plain wait (and the timeout, which it
  // keeps itself): true once the child has ended (`status` as waitpid gives it), false when the
  // child is to be stopped, which then is killed.
  std::function<bool(pid_t child, int& status)> supervise;
};

// argv[0] is `program` itself. The child starts in the directory open as `working_directory`,
// never in one looked up by its path again. Interrupt and quit from the terminal go to the child
// alone while the parent waits, as with system().
ChildResult RunChildProcess(const std::filesystem::path& program,
                            const std::vector<std::string>& arguments, int working_directory,
                            const std::vector<std::string>& environment,
                            const ChildOptions& options = {});
// The same in a directory of our own making, named by its path (the DOS engine's).
ChildResult RunChildProcess(const std::filesystem::path& program,
                            const std::vector<std::string>& arguments,
                            const std::filesystem::path& working_directory,
                            const std::vector<std::string>& environment,
                            const ChildOptions& options = {});

// A child that outlives the call that starts it (the DOS machine, kept for the whole run): one
// at a time, started below a keeper as RunChildProcess starts one (input_from_null, output_file
// and inherited_fds of `options` apply), spared by what other runs leave behind, and stopped by
// StopLastingChild, by the ending signals and, when we die, by its keeper.
struct LastingChild {
  HostError start_error;
  pid_t pid = -1;  // its keeper's, the process group it runs in
};
LastingChild StartLastingChild(const std::filesystem::path& program,
                               const std::vector<std::string>& arguments,
                               const std::filesystem::path& working_directory,
                               const std::vector<std::string>& environment,
                               const ChildOptions& options = {});
// True once it has ended (`status` as waitpid gives it, when it was reaped here).
bool LastingChildEnded(pid_t keeper, int& status);
// Kills it with all it started and reaps it.
void StopLastingChild(pid_t keeper);
// While it lives, the lasting child runs as a child runs: the terminal's interrupt and quit
// are its own, and however the program ends it goes first.
class LastingChildRuns {
 public:
  explicit LastingChildRuns(pid_t keeper);
  ~LastingChildRuns();
  LastingChildRuns(const LastingChildRuns&) = delete;
  LastingChildRuns& operator=(const LastingChildRuns&) = delete;
};

// Marks every descriptor above standard error close-on-exec: what we inherited (a lock's, a
// shell's redirection) is ours to read, as /dev/fd/N too, and no child's.
void MarkInheritedDescriptorsCloseOnExec();

// `name` with a slash as it is (made absolute), else the first executable file of that name in
// PATH's absolute directories; empty when there is none.
std::filesystem::path FindProgram(const std::filesystem::path& name);

// The parent's environment with `name` set to `value`.
std::vector<std::string> EnvironmentWith(const std::string& name, const std::string& value);
// The parent's environment with each name set to its value.
std::vector<std::string> EnvironmentWith(
    const std::vector<std::pair<std::string, std::string>>& settings);

}  // namespace einricht

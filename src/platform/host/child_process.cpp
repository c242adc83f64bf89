// Runs a host program directly (spawned, no shell) in a working directory and waits for it.
#include "platform/host/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "platform/host/child_terminal_relay.h"
#include "platform/host/errno_codes.h"

// Starts a host program in a process group of its own, waits for it and reports its exit status or
// why it was stopped. RunChildProcess prepares the arguments, descriptors and signal settings,
// spawns, and then waits through the caller's supervise function, the terminal relay, WaitUntil or
// a plain waitpid. The child's group is shared with the signal handlers through
// running_child_group, which is set before signals are let in again and cleared once the child has
// been waited for. EnvironmentWith builds an environment that can be passed in.
extern char** environ;

namespace einricht {
namespace {

// The process group of the running child (its own), for the handlers; 0: none runs.
volatile sig_atomic_t running_child_group = 0;

// A negative pid sends the signal to the whole group. The test for a positive number matters,
// since kill with 0 would signal our own group.
void ForwardToChild(int signal_number) {
  const pid_t group = running_child_group;
  if (group > 0) ::kill(-group, signal_number);
}

// The pointers lead into `texts`, which must stay alive and unchanged while they are used. The
// null at the end is what argv and envp require.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// While a child runs, the terminal's interrupt and quit keys are the child's: it has a process
// group of its own, so they are passed on to that group.
class TerminalSignalsForwardedToChild {
 public:
  // Keeps the former actions for the destructor. SA_RESTART lets a waitpid interrupted by the
  // forwarded signal go on.
  TerminalSignalsForwardedToChild() {
    struct sigaction forward {};
    forward.sa_handler = ForwardToChild;
    forward.sa_flags = SA_RESTART;
    sigemptyset(&forward.sa_mask);
    ::sigaction(SIGINT, &forward, &interrupt_);
    ::sigaction(SIGQUIT, &forward, &quit_);
  }
  // Runs as well when an exception leaves RunChildProcess, so the former handlers are back before
  // main sees it.
  ~TerminalSignalsForwardedToChild() {
    ::sigaction(SIGINT, &interrupt_, nullptr);
    ::sigaction(SIGQUIT, &quit_, nullptr);
  }

 private:
  struct sigaction interrupt_ {};
  struct sigaction quit_ {};
};

// Folds both ways of ending into one number, as a shell does: exit code 3 stays 3, and an end by
// SIGKILL (9) becomes 137.
int StatusOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 0;
}

// True when the child ended within the time; else it is still running.
bool WaitUntil(pid_t child, std::chrono::steady_clock::time_point deadline, int& status) {
  using namespace std::chrono;
  // A descriptor of the child lets poll wake at its end; without one (an old kernel), look often.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
  while (true) {
    // The child is looked at before the clock, so one that ended just at the deadline still counts
    // as ended.
    pid_t ended = ::waitpid(child, &status, WNOHANG);
    if (ended == child || (ended < 0 && errno != EINTR)) break;
    // The cast drops fractions, so less than a millisecond left already counts as time run out.
    const auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
    if (left.count() <= 0) {
      if (pidfd >= 0) ::close(pidfd);
      return false;
    }
    if (pidfd >= 0) {
      // The answer of poll is not needed, as waitpid at the top of the loop decides. The cap of
      // 1000 ms also keeps a far deadline within the range of int.
      pollfd wait_for{pidfd, POLLIN, 0};
      ::poll(&wait_for, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    } else {
      std::this_thread::sleep_for(std::min<milliseconds>(left, milliseconds(5)));
    }
  }
  if (pidfd >= 0) ::close(pidfd);
  return true;
}

}  // namespace

// Only sends the signal. Waiting for the child and clearing the group remain with RunChildProcess.
void KillRunningChildNow() {
  const pid_t group = running_child_group;
  if (group > 0) ::kill(-group, SIGKILL);
}

// Runs one child at a time, since running_child_group holds a single group. `working_directory` is
// an open directory descriptor that stays the caller's to close.
ChildResult RunChildProcess(const std::filesystem::path& program,
                            const std::vector<std::string>& arguments, int working_directory,
                            const std::vector<std::string>& environment,
                            const ChildOptions& options) {
  std::vector<std::string> argv_texts{program.string()};
  argv_texts.insert(argv_texts.end(), arguments.begin(), arguments.end());
  std::vector<std::string> env_texts = environment;
  // From here on argv_texts and env_texts must not change, or the pointers would dangle.
  std::vector<char*> argv = Pointers(argv_texts);
  std::vector<char*> envp = Pointers(env_texts);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child carries out the actions in the order they are added. With the directory change
  // first, a relative output_file is opened inside the working directory.
  posix_spawn_file_actions_addfchdir_np(&actions, working_directory);
  if (options.input_from_null) {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  PseudoTerminal terminal;
  // If no pseudo-terminal can be opened, the child still runs, with the descriptors it inherits
  // and without the relay.
  const bool relayed = options.relay_output && options.relay_terminal_fd >= 0 &&
                       OpenPseudoTerminal(options.relay_terminal_fd, terminal);
  if (relayed) {
    // Opened for reading and writing because the same descriptor also becomes standard output and
    // error. It replaces a /dev/null opened above.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, terminal.slave.c_str(), O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDERR_FILENO);
  }
  // Added after the terminal's actions so that the file wins for output and errors; standard input
  // is left as it was set up.
  if (!options.output_file.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, options.output_file.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  // The child would inherit the mask in force around the spawn, which blocks all signals, so it is
  // given an empty one.
  sigset_t no_mask;
  sigemptyset(&no_mask);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &no_mask);
  // A session of its own makes the pseudo-terminal its controlling terminal; else a process
  // group of its own lets an ending signal stop it with all it started.
  posix_spawnattr_setpgroup(&attributes, 0);
  // Either flag makes the child the leader of a group whose number is its pid, which is why
  // kill(-child, ...) below reaches it and what it started in that group.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK |
                                            (relayed ? POSIX_SPAWN_SETSID : POSIX_SPAWN_SETPGROUP));

  ChildResult result;
  // Writes out our buffered output first, so that it does not appear after the child's.
  std::fflush(nullptr);
  {
    TerminalSignalsForwardedToChild forwarded;
    pid_t child = 0;
    auto spawn = options.search_path ? ::posix_spawnp : ::posix_spawn;
    // No signal between the start and the group's being known.
    sigset_t all;
    sigset_t saved;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &saved);
    int error = spawn(&child, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    // Set while signals are still blocked: a signal let in before this would find group 0 and
    // leave the child running.
    if (error == 0) running_child_group = child;
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    if (error != 0) {
      result.start_error = HostError{error};  // posix_spawn answers the errno itself
    } else {
      int status = 0;
      const auto deadline =
          options.timeout_seconds > 0
              ? std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds)
              : std::chrono::steady_clock::time_point::max();
      // True means that the child has been waited for and `status` is filled; while false, the
      // waitpid below still has to do it.
      bool ended = false;
      if (options.supervise) {
        try {
          // The function must return true only when it has waited for the child itself and set
          // `status`; on false the child is killed. It is not given the deadline, so
          // timeout_seconds has no effect here.
          ended = options.supervise(child, status);
        } catch (...) {
          // The program ends from inside the watch: the child goes first.
          ::kill(-child, SIGKILL);
          while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
          }
          // Cleared before the exception goes on, since the number may be reused once the child is
          // gone and a handler would then signal strangers.
          running_child_group = 0;
          throw;
        }
        if (!ended) {
          ::kill(-child, SIGKILL);
          result.stopped = true;
        }
      } else if (relayed) {
        RelayEnd end = RelayUntilEnd(child, terminal, options.relay_terminal_fd,
                                     options.relay_output, deadline, status);
        ended = end == RelayEnd::kEnded;
        if (!ended) {
          ::kill(-child, SIGKILL);
          (end == RelayEnd::kCancelled ? result.cancelled : result.timed_out) = true;
        }
      } else if (options.timeout_seconds > 0) {
        ended = WaitUntil(child, deadline, status);
        if (!ended) {
          ::kill(-child, SIGKILL);
          result.timed_out = true;
        }
      }
      if (!ended) {
        // Reached by a child just killed, which would otherwise stay a zombie, and by one that
        // runs without relay, watch or time limit. A signal only interrupts the wait, so it is
        // repeated.
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
      }
      running_child_group = 0;
      result.exit_status = StatusOf(status);
    }
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // Only the master was opened on our side; the slave is known here by its name and opened in the
  // child.
  if (relayed) ::close(terminal.master);
  return result;
}

ChildResult RunChildProcess(const std::filesystem::path& program,
                            const std::vector<std::string>& arguments,
                            const std::filesystem::path& working_directory,
                            const std::vector<std::string>& environment,
                            const ChildOptions& options) {
  // O_CLOEXEC keeps the descriptor out of the started program, while the directory change, done
  // before the exec, can still use it.
  const int directory = ::open(working_directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) {
    // A directory that cannot be opened is reported like a failed start, and nothing is run.
    ChildResult result;
    result.start_error = LastHostError();
    return result;
  }
  ChildResult result = RunChildProcess(program, arguments, directory, environment, options);
  ::close(directory);
  return result;
}

std::vector<std::string> EnvironmentWith(const std::string& name, const std::string& value) {
  return EnvironmentWith({{name, value}});
}

// Copies our environment without the variables named in `settings`, then appends the new values.
// The comparison includes the '=', so setting PATH leaves a variable such as PATHEXT alone.
std::vector<std::string> EnvironmentWith(
    const std::vector<std::pair<std::string, std::string>>& settings) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text(*entry);
    bool replaced = false;
    for (const auto& [name, value] : settings)
      replaced = replaced || text.compare(0, name.size() + 1, name + "=") == 0;
    if (!replaced) environment.push_back(std::move(text));
  }
  for (const auto& [name, value] : settings) environment.push_back(name + "=" + value);
  return environment;
}

}  // namespace einricht

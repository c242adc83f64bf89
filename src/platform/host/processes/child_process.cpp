// Runs a host program directly (forked and executed, no shell) in a working directory and waits
// for it; stops what it started when it has to go.
#include "platform/host/processes/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/close_range.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <sstream>
#include <thread>

#include "platform/ending/ending_registry.h"
#include "platform/host/files/descriptors.h"
#include "platform/host/files/host_errors.h"
#include "platform/host/processes/child_terminal_relay.h"

extern char** environ;

namespace einricht {
namespace {

// The process group of the running child (its own), for the handlers; 0: none runs. When a
// kill of all descendants reaps it, its status is kept for its run.
volatile sig_atomic_t running_child_group = 0;
volatile sig_atomic_t running_child_reaped = 0;
volatile sig_atomic_t running_child_status = 0;
// The keeper of the lasting child (the DOS machine), spared by the sweep after other runs; 0:
// none. Set when a sweep reaped it.
volatile sig_atomic_t lasting_child = 0;
volatile sig_atomic_t lasting_child_reaped = 0;

// Kills every process descended from us; async-signal-safe.
void KillDescendantsNow();

// While a child runs, the terminal's interrupt and quit keys are the child's: it has a process
// group of its own, so they are passed on to that group.
class InterruptsPassedOn {
 public:
  explicit InterruptsPassedOn(pid_t group) { PassInterruptsTo(group); }
  ~InterruptsPassedOn() { PassInterruptsTo(0); }
  InterruptsPassedOn(const InterruptsPassedOn&) = delete;
  InterruptsPassedOn& operator=(const InterruptsPassedOn&) = delete;
};

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

int StatusOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 0;
}

// True when the child ended within the time; else it is still running.
bool WaitUntil(pid_t child, std::chrono::steady_clock::time_point deadline, int& status) {
  using namespace std::chrono;
  // A descriptor of the child lets poll wake at its end; without one (an old kernel), look often.
  const Descriptor child_fd(static_cast<int>(::syscall(SYS_pidfd_open, child, 0)));
  const int pidfd = child_fd.Get();
  while (true) {
    pid_t ended = ::waitpid(child, &status, WNOHANG);
    if (ended == child || (ended < 0 && errno != EINTR)) break;
    const auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
    if (left.count() <= 0) {
      if (pidfd >= 0) ::close(pidfd);
      return false;
    }
    if (pidfd >= 0) {
      pollfd wait_for{pidfd, POLLIN, 0};
      ::poll(&wait_for, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    } else {
      std::this_thread::sleep_for(std::min<milliseconds>(left, milliseconds(5)));
    }
  }
  return true;
}

// What the child does between fork and exec: only async-signal-safe calls. Tells errno on
// `report` when the exec fails.
struct ChildSetup {
  const char* program = nullptr;
  char** argv = nullptr;
  char** envp = nullptr;
  int program_fd = -1;
  bool program_fd_stays_open = false;
  const std::vector<int>* inherited_fds = nullptr;
  int working_directory = -1;
  bool input_from_null = false;
  const char* terminal = nullptr;  // the pseudo-terminal's slave, or null
  const char* output_file = nullptr;
  int output_fd = -1;
  const char* places = nullptr;
  const std::vector<std::pair<int, std::string>>* placed_mounts = nullptr;
  const std::vector<std::pair<std::string, dev_t>>* placed_devices = nullptr;
  bool unprivileged = false;
  uid_t uid = 0;
  gid_t gid = 0;
  pid_t parent = 0;
  int report = -1;
};

// Every descriptor from `first` on closes at exec; async-signal-safe.
void CloseOnExecFrom(int first) {
  if (::syscall(SYS_close_range, first, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  // Kernels before 5.11: each possible descriptor, up to the limit of open files.
  struct rlimit limit {};
  long last = 65536;
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    last = static_cast<long>(std::min<rlim_t>(limit.rlim_cur, 1 << 20));
  for (long fd = first; fd < last; ++fd) ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
}

// The child's own mount namespace with its places laid out (see ChildOptions::places);
// async-signal-safe.
bool LayOutPlaces(const ChildSetup& setup) {
  if (::unshare(CLONE_NEWNS) != 0 ||
      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("tmpfs", setup.places, "tmpfs", MS_NOSUID | MS_NOEXEC,
              "mode=0755,size=64k,nr_inodes=64") != 0) {
    return false;
  }
  const int places = ::open(setup.places, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (places < 0) return false;
  bool laid = true;
  for (const auto& [tree, name] : *setup.placed_mounts) {
    struct stat status {};
    laid = laid && ::fstat(tree, &status) == 0 &&
           (S_ISDIR(status.st_mode) ? ::mkdirat(places, name.c_str(), 0755)
                                    : ::mknodat(places, name.c_str(), S_IFREG | 0644, 0)) == 0 &&
           ::syscall(SYS_move_mount, tree, "", places, name.c_str(), MOVE_MOUNT_F_EMPTY_PATH) == 0;
  }
  for (const auto& [name, device] : *setup.placed_devices) {
    laid = laid && ::mknodat(places, name.c_str(), S_IFCHR | 0600, device) == 0 &&
           ::fchownat(places, name.c_str(), setup.uid, setup.gid, AT_SYMLINK_NOFOLLOW) == 0;
  }
  ::close(places);
  return laid;
}

[[noreturn]] void Fail(int report) {
  const int error = errno;
  (void)!::write(report, &error, sizeof error);
  ::_exit(127);
}

bool Reopen(const char* path, int flags, int fd) {
  const int opened = ::open(path, flags, 0600);
  if (opened < 0) return false;
  if (opened != fd) {
    if (::dup2(opened, fd) < 0) return false;
    ::close(opened);
  }
  return true;
}

[[noreturn]] void BecomeChild(const ChildSetup& setup) {
  // Our handlers are not the child's: a signal now must end it, not clean up after us.
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    struct sigaction old {};
    if (::sigaction(signal_number, nullptr, &old) != 0) continue;
    const bool ignored = !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN;
    if (!ignored || signal_number == SIGINT || signal_number == SIGQUIT) {
      ::signal(signal_number, SIG_DFL);
    }
  }
  // It dies with its keeper; had that died already, it must not start at all.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != setup.parent) ::_exit(127);
  // A session of its own makes the pseudo-terminal its controlling terminal; else it stays in its
  // keeper's process group, which an ending signal stops with all it started.
  if (setup.terminal && ::setsid() < 0) Fail(setup.report);
  if (setup.input_from_null && !Reopen("/dev/null", O_RDONLY, STDIN_FILENO)) Fail(setup.report);
  if (setup.terminal) {
    if (!Reopen(setup.terminal, O_RDWR, STDIN_FILENO) || ::dup2(STDIN_FILENO, STDOUT_FILENO) < 0 ||
        ::dup2(STDIN_FILENO, STDERR_FILENO) < 0) {
      Fail(setup.report);
    }
  }
  if (setup.output_file) {
    if (!Reopen(setup.output_file, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, STDOUT_FILENO) ||
        ::dup2(STDOUT_FILENO, STDERR_FILENO) < 0) {
      Fail(setup.report);
    }
  }
  if (setup.output_fd >= 0) {
    if (::dup2(setup.output_fd, STDOUT_FILENO) < 0 || ::dup2(STDOUT_FILENO, STDERR_FILENO) < 0)
      Fail(setup.report);
  }
  if (::fchdir(setup.working_directory) != 0) Fail(setup.report);
  if (setup.places != nullptr && !LayOutPlaces(setup)) Fail(setup.report);
  if (setup.unprivileged) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(setup.gid, setup.gid, setup.gid) != 0 ||
        ::setresuid(setup.uid, setup.uid, setup.uid) != 0 ||
        ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
      Fail(setup.report);
  }
  // Exactly the descriptors meant for it, whatever else we hold open.
  CloseOnExecFrom(STDERR_FILENO + 1);
  for (int fd : *setup.inherited_fds) {
    if (::fcntl(fd, F_SETFD, 0) != 0) Fail(setup.report);
  }
  if (setup.program_fd >= 0 && setup.program_fd_stays_open &&
      ::fcntl(setup.program_fd, F_SETFD, 0) != 0) {
    Fail(setup.report);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (setup.program_fd >= 0) {
    ::syscall(SYS_execveat, setup.program_fd, "", setup.argv, setup.envp, AT_EMPTY_PATH);
  } else {
    ::execve(setup.program, setup.argv, setup.envp);
  }
  Fail(setup.report);
}

void KeeperStops(int) {
  KillDescendantsNow();
  ::_exit(128 + SIGKILL);
}

// The child's keeper: a process of ours between us and the child that outlives us for as long
// as it takes to stop all the child started when we die, also by SIGKILL (then the kernel tells
// it), and all it left running when it ends; it ends as the child ended.
[[noreturn]] void BecomeKeeper(const ChildSetup& setup) {
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (signal_number != SIGKILL && signal_number != SIGSTOP) ::signal(signal_number, SIG_DFL);
  }
  // The terminal's interrupt and quit, passed on to the group, are the child's alone.
  ::signal(SIGINT, SIG_IGN);
  ::signal(SIGQUIT, SIG_IGN);
  struct sigaction stop {};
  stop.sa_handler = KeeperStops;
  sigfillset(&stop.sa_mask);
  ::sigaction(SIGTERM, &stop, nullptr);
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() != setup.parent || ::setpgid(0, 0) != 0) Fail(setup.report);
  ChildSetup child_setup = setup;
  child_setup.parent = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) Fail(setup.report);
  if (child == 0) BecomeChild(child_setup);
  ::close(setup.report);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  KillDescendantsNow();
  if (WIFSIGNALED(status)) {
    // Ended as the child did, without a core of its own.
    const struct rlimit no_core = {0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::signal(WTERMSIG(status), SIG_DFL);
    ::raise(WTERMSIG(status));
  }
  ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
}

bool IsExecutableFile(const std::filesystem::path& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

// Reads `path` (a /proc children list) into `buffer`; the bytes read.
std::size_t ReadSmallFile(const char* path, char* buffer, std::size_t size) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  std::size_t got = 0;
  while (got + 1 < size) {
    const ssize_t read = ::read(fd, buffer + got, size - 1 - got);
    if (read <= 0) break;
    got += static_cast<std::size_t>(read);
  }
  ::close(fd);
  buffer[got] = '\0';
  return got;
}

// Writes "/proc/PID/task/PID/children" into `path`.
void ChildrenListPath(pid_t pid, char* path) {
  char digits[16];
  int count = 0;
  for (unsigned long value = static_cast<unsigned long>(pid); value > 0 || count == 0;
       value /= 10) {
    digits[count++] = static_cast<char>('0' + value % 10);
  }
  char* at = path;
  auto append = [&at](const char* text) {
    while (*text) *at++ = *text++;
  };
  append("/proc/");
  for (int i = count - 1; i >= 0; --i) *at++ = digits[i];
  append("/task/");
  for (int i = count - 1; i >= 0; --i) *at++ = digits[i];
  append("/children");
  *at = '\0';
}

// Kills the descendants of `pid` found through the kernel's children lists, the deepest first
// found last; how many it found. Depth and breadth are bounded by the stack it may use.
int KillTreeBelow(pid_t pid, int depth, pid_t spared = 0) {
  if (depth > 16) return 0;
  char path[64];
  ChildrenListPath(pid, path);
  char list[1024];
  ReadSmallFile(path, list, sizeof list);
  int found = 0;
  pid_t child = 0;
  for (const char* at = list;; ++at) {
    if (*at >= '0' && *at <= '9') {
      child = child * 10 + (*at - '0');
      continue;
    }
    if (child > 0 && child != spared) {
      ::kill(child, SIGKILL);
      found += 1 + KillTreeBelow(child, depth + 1);
    }
    child = 0;
    if (*at == '\0') break;
  }
  return found;
}

// Reaps what ended of our children (what the runs left and was handed to us); the running child
// is waited for by its own run.
void ReapOrphans() {
  for (;;) {
    const pid_t reaped = ::waitpid(-1, nullptr, WNOHANG);
    if (reaped <= 0) break;
    if (reaped == lasting_child) lasting_child_reaped = 1;
  }
}

// Each round kills what the last one found; what they had started is ours by then (we are
// their subreaper), and the rounds end when no process is left but the ended.
void KillDescendantsSparing(pid_t spared) {
  const int saved_errno = errno;
  const timespec pause{0, 2'000'000};
  for (int round = 0; round < 100; ++round) {
    if (KillTreeBelow(::getpid(), 0, spared) == 0) break;
    // Those killed are reaped, except the running child, whose run waits for it.
    const pid_t running = running_child_group;
    for (;;) {
      int status = 0;
      const pid_t reaped = ::waitpid(-1, &status, WNOHANG | __WNOTHREAD);
      if (reaped <= 0) break;
      if (reaped == running) {
        running_child_status = status;
        running_child_reaped = 1;
      }
      if (reaped == lasting_child) lasting_child_reaped = 1;
    }
    ::nanosleep(&pause, nullptr);
  }
  errno = saved_errno;
}

// What a run leaves goes after it; the lasting child stays.
void KillStraysNow() {
  KillDescendantsSparing(lasting_child);
}

void KillDescendantsNow() {
  KillDescendantsSparing(0);
}

}  // namespace

void MarkInheritedDescriptorsCloseOnExec() {
  CloseOnExecFrom(STDERR_FILENO + 1);
}

namespace {

// Kills the running child's process group, if a child runs, and every other descendant;
// async-signal-safe, for the ending registry.
void KillRunningChildNow() {
  const pid_t group = running_child_group;
  if (group > 0) ::kill(-group, SIGKILL);
  KillDescendantsNow();
}

}  // namespace

std::filesystem::path FindProgram(const std::filesystem::path& name) {
  if (name.empty()) return {};
  if (name.native().find('/') != std::string::npos) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(name, error);
    return !error && IsExecutableFile(absolute) ? absolute : std::filesystem::path();
  }
  const char* path = std::getenv("PATH");
  std::istringstream directories(path ? path : "/usr/local/bin:/usr/bin:/bin");
  std::string directory;
  while (std::getline(directories, directory, ':')) {
    // A relative entry would name a different file from each working directory.
    if (directory.empty() || directory.front() != '/') continue;
    std::filesystem::path candidate = std::filesystem::path(directory) / name;
    if (IsExecutableFile(candidate)) return candidate;
  }
  return {};
}

namespace {

// argv (the program first) and the environment as exec takes them, valid while this lives.
struct ExecVectors {
  ExecVectors(const std::filesystem::path& program, const std::vector<std::string>& arguments,
              const std::vector<std::string>& environment)
      : argv_texts{program.string()}, env_texts(environment) {
    argv_texts.insert(argv_texts.end(), arguments.begin(), arguments.end());
    argv = Pointers(argv_texts);
    envp = Pointers(env_texts);
  }
  ExecVectors(const ExecVectors&) = delete;
  ExecVectors& operator=(const ExecVectors&) = delete;

  std::vector<std::string> argv_texts;
  std::vector<std::string> env_texts;
  std::vector<char*> argv;
  std::vector<char*> envp;
};

ChildSetup SetupOf(const std::filesystem::path& file, ExecVectors& exec,
                   const ChildOptions& options, int working_directory) {
  ChildSetup setup;
  setup.program = file.c_str();
  setup.argv = exec.argv.data();
  setup.envp = exec.envp.data();
  setup.program_fd = options.program_fd;
  setup.program_fd_stays_open = options.program_fd_stays_open;
  setup.inherited_fds = &options.inherited_fds;
  setup.working_directory = working_directory;
  setup.input_from_null = options.input_from_null;
  setup.output_file = options.output_file.empty() ? nullptr : options.output_file.c_str();
  setup.output_fd = options.output_fd;
  setup.places = options.places.empty() ? nullptr : options.places.c_str();
  setup.placed_mounts = &options.placed_mounts;
  setup.placed_devices = &options.placed_devices;
  setup.unprivileged = options.unprivileged;
  setup.uid = options.uid;
  setup.gid = options.gid;
  return setup;
}

// Forks the keeper, which starts the child: the keeper's pid (the child's process group) once
// the child's exec succeeded, named in `slot` before any signal can come; else -1 with `failure`,
// nothing left running.
pid_t StartKeeper(ChildSetup& setup, volatile sig_atomic_t& slot, HostError& failure) {
  static const bool subreaper = ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
  (void)subreaper;
  // However the program ends, what it started goes first.
  RegisterEndingCleanup(EndingStage::kChildren, KillRunningChildNow);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    failure = LastHostError();
    return -1;
  }
  setup.parent = ::getpid();
  setup.report = report[1];
  std::fflush(nullptr);
  // No signal between the start and the group's being known.
  sigset_t all;
  sigset_t saved;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &saved);
  const pid_t child = ::fork();
  if (child == 0) BecomeKeeper(setup);
  if (child > 0) slot = child;
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  ::close(report[1]);
  int error = child < 0 ? errno : 0;
  if (child > 0) {
    // The report's end closes at the exec; bytes before it are the exec's errno.
    while (::read(report[0], &error, sizeof error) < 0 && errno == EINTR) {
    }
  }
  ::close(report[0]);
  failure = HostError{error};
  if (error == 0) return child;
  if (child > 0) {
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  slot = 0;
  return -1;
}

// The program ends from inside a watch (an ending unwinds through it): the child goes first.
class StoppedIfUnwound {
 public:
  explicit StoppedIfUnwound(pid_t child) : child_(child) {}
  ~StoppedIfUnwound() {
    if (std::uncaught_exceptions() <= unwinding_) return;
    ::kill(-child_, SIGKILL);
    KillStraysNow();
    int status = 0;
    while (!running_child_reaped && ::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
    }
    running_child_group = 0;
  }
  StoppedIfUnwound(const StoppedIfUnwound&) = delete;
  StoppedIfUnwound& operator=(const StoppedIfUnwound&) = delete;

 private:
  pid_t child_;
  int unwinding_ = std::uncaught_exceptions();
};

}  // namespace

ChildResult RunChildProcess(const std::filesystem::path& program,
                            const std::vector<std::string>& arguments, int working_directory,
                            const std::vector<std::string>& environment,
                            const ChildOptions& options) {
  ReapOrphans();
  ChildResult result;
  std::filesystem::path file = program;
  if (options.program_fd < 0 && options.search_path) {
    file = FindProgram(program);
    if (file.empty()) {
      result.start_error = HostError{ENOENT};
      return result;
    }
  }
  ExecVectors exec(program, arguments, environment);

  PseudoTerminal terminal;
  const bool relayed = options.relay_output && options.relay_terminal_fd >= 0 &&
                       OpenPseudoTerminal(options.relay_terminal_fd, terminal);
  ChildSetup setup = SetupOf(file, exec, options, working_directory);
  setup.terminal = relayed ? terminal.slave.c_str() : nullptr;

  {
    running_child_reaped = 0;
    const pid_t child = StartKeeper(setup, running_child_group, result.start_error);
    if (child >= 0) {
      const InterruptsPassedOn passed_on(child);
      int status = 0;
      const auto deadline =
          options.timeout_seconds > 0
              ? std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds)
              : std::chrono::steady_clock::time_point::max();
      bool ended = false;
      if (options.supervise) {
        {
          const StoppedIfUnwound stopped(child);
          ended = options.supervise(child, status);
        }
        if (!ended) {
          ::kill(-child, SIGKILL);
          KillStraysNow();
          result.stopped = true;
        }
      } else if (relayed) {
        RelayEnd end = RelayUntilEnd(child, terminal, options.relay_terminal_fd,
                                     options.relay_output, deadline, status);
        ended = end == RelayEnd::kEnded;
        if (!ended) {
          ::kill(-child, SIGKILL);
          KillStraysNow();
          (end == RelayEnd::kCancelled ? result.cancelled : result.timed_out) = true;
        }
      } else if (options.timeout_seconds > 0) {
        ended = WaitUntil(child, deadline, status);
        if (!ended) {
          // All it started goes with it, also what left its process group.
          ::kill(-child, SIGKILL);
          KillStraysNow();
          result.timed_out = true;
        }
      }
      if (!ended) {
        while (!running_child_reaped && ::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        if (running_child_reaped) status = running_child_status;
      }
      running_child_group = 0;
      result.exit_status = StatusOf(status);
    }
  }
  // As on DOS, nothing of a program outlives it: what it left running (also what left its
  // process group, which we have become the parent of) goes now.
  KillStraysNow();
  return result;
}

LastingChild StartLastingChild(const std::filesystem::path& program,
                               const std::vector<std::string>& arguments,
                               const std::filesystem::path& working_directory,
                               const std::vector<std::string>& environment,
                               const ChildOptions& options) {
  ReapOrphans();
  LastingChild started;
  if (lasting_child != 0) {
    started.start_error = HostError{EBUSY};
    return started;
  }
  const Descriptor directory(::open(working_directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!directory) {
    started.start_error = LastHostError();
    return started;
  }
  ExecVectors exec(program, arguments, environment);
  ChildSetup setup = SetupOf(program, exec, options, directory.Get());
  lasting_child_reaped = 0;
  started.pid = StartKeeper(setup, lasting_child, started.start_error);
  return started;
}

bool LastingChildEnded(pid_t keeper, int& status) {
  if (keeper <= 0 || keeper != lasting_child) return true;
  if (lasting_child_reaped) return true;
  const pid_t ended = ::waitpid(keeper, &status, WNOHANG);
  if (ended == 0) return false;
  lasting_child_reaped = 1;
  return true;
}

LastingChildRuns::LastingChildRuns(pid_t keeper) {
  running_child_group = keeper;
  PassInterruptsTo(keeper);
}

LastingChildRuns::~LastingChildRuns() {
  PassInterruptsTo(0);
  running_child_group = 0;
}

void StopLastingChild(pid_t keeper) {
  if (keeper <= 0 || keeper != lasting_child) return;
  if (!lasting_child_reaped) {
    // What runs below the keeper first, so nothing of it is left to be handed to us.
    KillTreeBelow(keeper, 0);
    ::kill(-keeper, SIGKILL);
    while (::waitpid(keeper, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  lasting_child = 0;
  lasting_child_reaped = 0;
  KillStraysNow();
}

ChildResult RunChildProcess(const std::filesystem::path& program,
                            const std::vector<std::string>& arguments,
                            const std::filesystem::path& working_directory,
                            const std::vector<std::string>& environment,
                            const ChildOptions& options) {
  const Descriptor directory(::open(working_directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!directory) {
    ChildResult result;
    result.start_error = LastHostError();
    return result;
  }
  return RunChildProcess(program, arguments, directory.Get(), environment, options);
}

std::vector<std::string> EnvironmentWith(const std::string& name, const std::string& value) {
  return EnvironmentWith({{name, value}});
}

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

// The cleanups of every way out, run in stage order from the one set of handlers.
#include "platform/ending/ending_registry.h"

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace einricht {
namespace {

// Every signal whose default ends the program without a fault of its own.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,  SIGPIPE,
                                  SIGALRM, SIGUSR1, SIGUSR2, SIGPROF,  SIGVTALRM,
                                  SIGXCPU, SIGXFSZ, SIGPWR,  SIGSTKFLT};
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

constexpr int kStages = 3;
constexpr int kPerStage = 4;  // the modules that register at one stage; two do today
constexpr int kPositions = kStages * kPerStage;

// What the handlers read: lock-free atomics, a slot filled before it is counted.
std::atomic<EndingCleanup> cleanups[kStages][kPerStage];
std::atomic<int> registered[kStages];
std::atomic<int> next_position{0};   // the next cleanup to run, counted over all stages
std::atomic<long> ending_thread{0};  // the thread that runs them
std::atomic<bool> cleaned{false};
std::atomic<bool> interrupts_held{false};
std::atomic<pid_t> interrupt_group{0};
static_assert(std::atomic<EndingCleanup>::is_always_lock_free &&
              std::atomic<long>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free);

struct sigaction previous[NSIG];
bool ignored_at_start[NSIG];
pid_t ours = 0;  // the process that installed them: a child forked from it has nothing to clean
std::mutex registering;

sigset_t EndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal_number : kEndingSignals) sigaddset(&set, signal_number);
  return set;
}

// The terminal's keys while a child has it: the child's, or nobody's.
bool TakenAsInterrupt(int signal_number) {
  if (signal_number != SIGINT && signal_number != SIGQUIT) return false;
  if (const pid_t group = interrupt_group.load(); group > 0) {
    ::kill(-group, signal_number);
    return true;
  }
  return interrupts_held.load() || ignored_at_start[signal_number];
}

void OnEndingSignal(int signal_number) {
  const int saved_errno = errno;
  if (!TakenAsInterrupt(signal_number)) {
    RunEndingCleanupsNow();
    // As it would have without us: it is blocked here, and ends the program once this returns.
    ::sigaction(signal_number, &previous[signal_number], nullptr);
    ::raise(signal_number);
  }
  errno = saved_errno;
}

void OnFatalSignal(int signal_number, siginfo_t* info, void*) {
  const int saved_errno = errno;
  RunEndingCleanupsNow();
  ::sigaction(signal_number, &previous[signal_number], nullptr);
  // A fault recurs on return and reaches the previous handler with its own address; a signal
  // that was sent is sent again.
  if (info == nullptr || info->si_code <= 0) ::raise(signal_number);
  errno = saved_errno;
}

void Install() {
  ours = ::getpid();
  struct sigaction action {};
  action.sa_mask = EndingSignals();
  for (int signal_number : kEndingSignals) {
    struct sigaction old {};
    ::sigaction(signal_number, nullptr, &old);
    if (old.sa_handler == SIG_IGN) {
      // Ignored it stays; the terminal's keys are still passed on to a child. Only these two
      // are set back for a child at its start, so a child inherits every other one ignored.
      if (signal_number != SIGINT && signal_number != SIGQUIT) continue;
      ignored_at_start[signal_number] = true;
    }
    action.sa_handler = OnEndingSignal;
    action.sa_flags = SA_RESTART;
    ::sigaction(signal_number, &action, &previous[signal_number]);
  }
  for (int signal_number : kFatalSignals) {
    // A fault in a cleanup reaches its handler again, and the cleanups after it still run.
    action.sa_sigaction = OnFatalSignal;
    action.sa_flags = SA_RESTART | SA_SIGINFO | SA_NODEFER;
    ::sigaction(signal_number, &action, &previous[signal_number]);
  }
  std::atexit([] { RunEndingCleanupsNow(); });
}

}  // namespace

void InstallEndingHandlers() {
  static std::once_flag once;
  std::call_once(once, Install);
}

void RegisterEndingCleanup(EndingStage stage, EndingCleanup cleanup) {
  InstallEndingHandlers();
  const int at = static_cast<int>(stage);
  std::lock_guard<std::mutex> guard(registering);
  const int count = registered[at].load();
  for (int i = 0; i < count; ++i)
    if (cleanups[at][i].load() == cleanup) return;
  // A cleanup that found no place would leave its things behind.
  if (count == kPerStage) std::abort();
  cleanups[at][count].store(cleanup);
  registered[at].store(count + 1);
}

void RunEndingCleanupsNow() {
  if (::getpid() != ours) return;
  const long self = ::syscall(SYS_gettid);
  long running = 0;
  if (!ending_thread.compare_exchange_strong(running, self) && running != self) {
    // Another thread ends the program: this one goes on once the cleanups are done.
    const timespec pause{0, 1'000'000};
    while (!cleaned.load()) ::nanosleep(&pause, nullptr);
    return;
  }
  // On this thread again, a cleanup faulted: the ones after it still run.
  for (int position; (position = next_position.fetch_add(1)) < kPositions;) {
    const int stage = position / kPerStage;
    const int index = position % kPerStage;
    if (index < registered[stage].load()) cleanups[stage][index].load()();
  }
  cleaned.store(true);
}

void HoldInterrupts(bool held) {
  interrupts_held.store(held);
}

void PassInterruptsTo(pid_t group) {
  interrupt_group.store(group);
}

EndingSignalsBlocked::EndingSignalsBlocked() {
  const sigset_t blocked = EndingSignals();
  ::pthread_sigmask(SIG_BLOCK, &blocked, &saved_);
}

EndingSignalsBlocked::~EndingSignalsBlocked() {
  ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

}  // namespace einricht

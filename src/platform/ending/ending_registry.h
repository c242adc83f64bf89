// The one place the end of the process is handled: what must be cleaned up however the program
// ends (a return from main, exit, std::terminate, a terminating signal, a crash) registers here,
// and runs in the registry's order from one set of signal handlers, installed once.
#pragma once

#include <signal.h>
#include <sys/types.h>

namespace einricht {

// The order the cleanups run in, whoever registered first: what may still write (the children
// and the DOS engine, with the name view whose mounts end with its sandbox) goes first, then
// what they wrote in (files written aside, private directories), and the terminal's modes last,
// so that the last screen is what stays on it.
enum class EndingStage { kChildren, kFiles, kTerminal };

// Async-signal-safe; does nothing when there is nothing to clean up.
using EndingCleanup = void (*)();

// Registers `cleanup` at `stage` (a cleanup registered already is not registered again) and
// installs the handlers if they are not yet.
void RegisterEndingCleanup(EndingStage stage, EndingCleanup cleanup);

// Installs, once, the handlers of every signal that ends the program (each cleans up, then the
// signal ends the program as it would have) and the cleanup at exit. A signal ignored by whoever
// started us stays ignored.
void InstallEndingHandlers();

// Runs each registered cleanup that has not run yet, in order; async-signal-safe. For the ways
// out that are no signal (std::terminate, an error caught in main).
void RunEndingCleanupsNow();

// While the terminal is a child's: its interrupt and quit (SIGINT, SIGQUIT) end nothing of ours.
void HoldInterrupts(bool held);
// While a child runs: its interrupt and quit are passed on to the process group `group`
// (0: to none), and end nothing of ours.
void PassInterruptsTo(pid_t group);

// The ending signals wait while it lives: what a cleanup must find is never half made.
class EndingSignalsBlocked {
 public:
  EndingSignalsBlocked();
  ~EndingSignalsBlocked();
  EndingSignalsBlocked(const EndingSignalsBlocked&) = delete;
  EndingSignalsBlocked& operator=(const EndingSignalsBlocked&) = delete;

 private:
  sigset_t saved_;
};

}  // namespace einricht

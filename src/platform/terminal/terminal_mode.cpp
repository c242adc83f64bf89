// Raw mode on the terminal, and the handlers that put it back on every way out.
#include "platform/terminal/terminal_mode.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace einricht {
namespace {

enum State : int { kIdle, kRaw, kSuspended };

// Everything a signal handler touches: plain data, set before the handlers are installed.
volatile sig_atomic_t state = kIdle;
int input = -1, output = -1;
termios found{}, raw{};
char farewell[256];
volatile sig_atomic_t farewell_length = 0;
int wake_pipe[2] = {-1, -1};
bool exit_hook_installed = false;

constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE};
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kEventSignals[] = {SIGWINCH, SIGCONT, SIGTSTP};
struct sigaction previous[NSIG];
bool installed[NSIG];

void WriteRaw(const char* bytes, int length) {
  while (length > 0) {
    ssize_t n = write(output, bytes, static_cast<size_t>(length));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<int>(n);
  }
}

// Async-signal-safe: only write and tcsetattr. While a child holds the terminal, its relay may
// have made it raw and the child may have changed its modes: they go back all the same.
void RestoreTerminal() {
  if (state == kRaw || state == kSuspended) {
    WriteRaw(farewell, farewell_length);
    tcsetattr(input, TCSADRAIN, &found);
  }
  state = kIdle;
}

void Wake(char why) {
  int saved_errno = errno;
  if (wake_pipe[1] >= 0) (void)!write(wake_pipe[1], &why, 1);
  errno = saved_errno;
}

void PassOn(int signal_number) {
  sigaction(signal_number, &previous[signal_number], nullptr);
  installed[signal_number] = false;
  raise(signal_number);
}

void OnEndingSignal(int signal_number) {
  // While a child runs, Ctrl-C and Ctrl-\ reach it and us alike; they are the child's to answer.
  if (state == kSuspended && (signal_number == SIGINT || signal_number == SIGQUIT)) return;
  RestoreTerminal();
  PassOn(signal_number);
}

void OnFatalSignal(int signal_number, siginfo_t* info, void*) {
  RestoreTerminal();
  sigaction(signal_number, &previous[signal_number], nullptr);
  installed[signal_number] = false;
  // A fault recurs on return and reaches the previous handler with its own address; a signal
  // that was sent is sent again.
  if (info == nullptr || info->si_code <= 0) raise(signal_number);
}

void OnEventSignal(int signal_number) {
  int saved_errno = errno;
  if (signal_number == SIGTSTP) {
    bool was_raw = state == kRaw;
    if (was_raw) {
      WriteRaw(farewell, farewell_length);
      tcsetattr(input, TCSADRAIN, &found);
    }
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    struct sigaction ours {};
    sigaction(SIGTSTP, &stop, &ours);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(SIGTSTP);  // stops here until continued
    sigaction(SIGTSTP, &ours, nullptr);
    if (was_raw) tcsetattr(input, TCSADRAIN, &raw);
    Wake('c');
  } else if (signal_number == SIGCONT) {
    if (state == kRaw) tcsetattr(input, TCSADRAIN, &raw);
    Wake('c');
  } else {
    Wake('w');
  }
  errno = saved_errno;
}

void Install(int signal_number, void (*handler)(int), void (*fatal)(int, siginfo_t*, void*)) {
  struct sigaction action {};
  if (fatal != nullptr) {
    action.sa_sigaction = fatal;
    action.sa_flags = SA_RESTART | SA_SIGINFO;
  } else {
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
  }
  sigemptyset(&action.sa_mask);
  struct sigaction old {};
  sigaction(signal_number, nullptr, &old);
  // A signal ignored by whoever started us (nohup) stays ignored.
  if (old.sa_handler == SIG_IGN && signal_number != SIGWINCH && signal_number != SIGCONT) return;
  sigaction(signal_number, &action, &previous[signal_number]);
  installed[signal_number] = true;
}

void Uninstall() {
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (!installed[signal_number]) continue;
    sigaction(signal_number, &previous[signal_number], nullptr);
    installed[signal_number] = false;
  }
}

void AtExit() {
  RestoreTerminal();
}

}  // namespace

void RestoreTerminalNow() {
  RestoreTerminal();
}

TerminalMode::~TerminalMode() {
  Leave();
}

bool TerminalMode::Enter(int input_fd, int output_fd) {
  if (state != kIdle || wake_pipe[0] >= 0) return false;
  if (tcgetattr(input_fd, &found) != 0) return false;
  raw = found;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  entered_ = true;
  input = input_fd;
  output = output_fd;
  for (int signal_number : kEndingSignals) Install(signal_number, OnEndingSignal, nullptr);
  for (int signal_number : kFatalSignals) Install(signal_number, nullptr, OnFatalSignal);
  for (int signal_number : kEventSignals) Install(signal_number, OnEventSignal, nullptr);
  if (!exit_hook_installed) exit_hook_installed = std::atexit(AtExit) == 0;
  if (tcsetattr(input, TCSADRAIN, &raw) != 0) {
    Leave();
    return false;
  }
  state = kRaw;
  return true;
}

void TerminalMode::SetFarewell(std::string_view bytes) {
  farewell_length = 0;
  std::size_t length = bytes.size() < sizeof farewell ? bytes.size() : sizeof farewell - 1;
  std::memcpy(farewell, bytes.data(), length);
  farewell_length = static_cast<sig_atomic_t>(length);
}

void TerminalMode::Suspend() {
  if (!entered_ || state != kRaw) return;
  tcsetattr(input, TCSADRAIN, &found);
  state = kSuspended;
}

void TerminalMode::Resume() {
  if (!entered_ || state != kSuspended) return;
  // The child may have left its own modes; ours are taken from what we found at the start.
  tcsetattr(input, TCSADRAIN, &raw);
  state = kRaw;
}

void TerminalMode::Leave() {
  if (!entered_) return;
  entered_ = false;
  if (state == kSuspended) state = kRaw;  // the farewell still belongs on the screen
  RestoreTerminal();
  Uninstall();
  close(wake_pipe[0]);
  close(wake_pipe[1]);
  wake_pipe[0] = wake_pipe[1] = -1;
}

int TerminalMode::WakeFd() const {
  return entered_ ? wake_pipe[0] : -1;
}

bool TerminalMode::TakeRedraw() {
  if (!entered_) return false;
  bool any = false;
  char bytes[64];
  while (read(wake_pipe[0], bytes, sizeof bytes) > 0) any = true;
  return any;
}

}  // namespace einricht

// Raw mode on the terminal, put back on every way out and around a stop.
#include "platform/terminal/terminal_mode.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/ending/ending_registry.h"

namespace einricht {
namespace {

enum State : int { kIdle, kRaw, kSuspended };

// Everything a signal handler touches: set before the state leaves kIdle, and then only read,
// but for the atomics.
std::atomic<int> state{kIdle};
int input = -1, output = -1;
termios found{}, raw{};
// The farewells, end to end; the handler writes the one chosen, which no thread changes.
constexpr std::size_t kFarewellBytes = 4096;
constexpr std::size_t kMostFarewells = 64;  // below each of 50 rows, and a few more
char farewell_bytes[kFarewellBytes];
std::size_t farewell_ends[kMostFarewells];
std::size_t farewell_count = 0;
std::atomic<std::size_t> chosen_farewell{0};
int wake_pipe[2] = {-1, -1};
// xterm's modifyOtherKeys at level 1, and its reset to the terminal's own setting.
constexpr std::string_view kOtherKeysModified = "\x1b[>4;1m";
constexpr std::string_view kOtherKeysAsFound = "\x1b[>4m";
std::atomic<bool> other_keys_modified{false};

constexpr int kEventSignals[] = {SIGWINCH, SIGCONT, SIGTSTP};
struct sigaction previous[NSIG];
bool installed[NSIG];

void WriteRaw(const char* bytes, std::size_t length) {
  while (length > 0) {
    ssize_t n = write(output, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
}

std::string_view Farewell(std::size_t which) {
  if (which >= farewell_count) return {};
  const std::size_t begin = which == 0 ? 0 : farewell_ends[which - 1];
  return std::string_view(farewell_bytes + begin, farewell_ends[which] - begin);
}

// Async-signal-safe.
bool PutOtherKeysBack() {
  if (!other_keys_modified.exchange(false)) return false;
  WriteRaw(kOtherKeysAsFound.data(), kOtherKeysAsFound.size());
  return true;
}

void WriteFarewell() {
  const std::string_view bytes = Farewell(chosen_farewell.load());
  WriteRaw(bytes.data(), bytes.size());
}

// Async-signal-safe: only write and tcsetattr. While a child holds the terminal, its relay may
// have made it raw and the child may have changed its modes: they go back all the same.
void RestoreTerminal() {
  const int saved_errno = errno;
  if (state.load() != kIdle) {
    PutOtherKeysBack();
    WriteFarewell();
    tcsetattr(input, TCSADRAIN, &found);
  }
  state.store(kIdle);
  errno = saved_errno;
}

void Wake(char why) {
  if (wake_pipe[1] >= 0) (void)!write(wake_pipe[1], &why, 1);
}

void OnEventSignal(int signal_number) {
  const int saved_errno = errno;
  if (signal_number == SIGTSTP) {
    const bool was_raw = state.load() == kRaw;
    bool keys_were_modified = false;
    if (was_raw) {
      keys_were_modified = PutOtherKeysBack();
      WriteFarewell();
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
    if (keys_were_modified) {
      WriteRaw(kOtherKeysModified.data(), kOtherKeysModified.size());
      other_keys_modified.store(true);
    }
    Wake('c');
  } else if (signal_number == SIGCONT) {
    if (state.load() == kRaw) tcsetattr(input, TCSADRAIN, &raw);
    Wake('c');
  } else {
    Wake('w');
  }
  errno = saved_errno;
}

void Install(int signal_number) {
  struct sigaction action {};
  action.sa_handler = OnEventSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  struct sigaction old {};
  sigaction(signal_number, nullptr, &old);
  // A stop ignored by whoever started us (nohup) stays ignored.
  if (old.sa_handler == SIG_IGN && signal_number == SIGTSTP) return;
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

// Only while no handler reads them.
bool KeepFarewells(const std::vector<std::string>& farewells) {
  if (farewells.size() > kMostFarewells) return false;
  std::size_t end = 0;
  for (std::size_t i = 0; i < farewells.size(); ++i) {
    if (farewells[i].size() > kFarewellBytes - end) return false;
    std::memcpy(farewell_bytes + end, farewells[i].data(), farewells[i].size());
    end += farewells[i].size();
    farewell_ends[i] = end;
  }
  farewell_count = farewells.size();
  chosen_farewell.store(0);
  return true;
}

}  // namespace

TerminalMode::~TerminalMode() {
  Leave();
}

bool TerminalMode::Enter(int input_fd, int output_fd, const std::vector<std::string>& farewells) {
  if (state.load() != kIdle || wake_pipe[0] >= 0) return false;
  if (!KeepFarewells(farewells)) return false;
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
  RegisterEndingCleanup(EndingStage::kTerminal, RestoreTerminal);
  for (int signal_number : kEventSignals) Install(signal_number);
  // The modes are put back from the moment they may have changed.
  state.store(kRaw);
  if (tcsetattr(input, TCSADRAIN, &raw) != 0) {
    Leave();
    return false;
  }
  return true;
}

void TerminalMode::ChooseFarewell(std::size_t which) {
  if (which < farewell_count) chosen_farewell.store(which);
}

std::string_view TerminalMode::ChosenFarewell() const {
  return Farewell(chosen_farewell.load());
}

void TerminalMode::Suspend() {
  if (!entered_ || state.load() != kRaw) return;
  PutOtherKeysBack();  // the child gets the keys as the terminal sends them by itself
  HoldInterrupts(true);
  tcsetattr(input, TCSADRAIN, &found);
  state.store(kSuspended);
}

void TerminalMode::Resume() {
  if (!entered_ || state.load() != kSuspended) return;
  // The child may have left its own modes; ours are taken from what we found at the start.
  tcsetattr(input, TCSADRAIN, &raw);
  state.store(kRaw);
  HoldInterrupts(false);
}

std::string_view TerminalMode::ModifyOtherKeys(bool on) {
  if (!on) return PutOtherKeysBack() ? kOtherKeysAsFound : std::string_view();
  if (!entered_ || state.load() != kRaw || other_keys_modified.load()) return {};
  WriteRaw(kOtherKeysModified.data(), kOtherKeysModified.size());
  other_keys_modified.store(true);
  return kOtherKeysModified;
}

void TerminalMode::Leave() {
  if (!entered_) return;
  entered_ = false;
  RestoreTerminal();
  HoldInterrupts(false);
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

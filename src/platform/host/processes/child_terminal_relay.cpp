// The pseudo-terminal of a child and the relay between it and our terminal.
#include "platform/host/processes/child_terminal_relay.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/keys.h"

namespace einricht {
namespace {

// Our terminal raw while the relay runs, so each key goes on to the child's terminal at once
// and that terminal alone echoes it and turns Ctrl-C into the child's interrupt.
class RawWhileRelaying {
 public:
  explicit RawWhileRelaying(int fd) : fd_(fd) {
    if (::tcgetattr(fd_, &found_) != 0) return;
    termios raw = found_;
    ::cfmakeraw(&raw);
    saved_ = ::tcsetattr(fd_, TCSANOW, &raw) == 0;
  }
  ~RawWhileRelaying() {
    if (saved_) ::tcsetattr(fd_, TCSANOW, &found_);
  }

 private:
  int fd_;
  termios found_{};
  bool saved_ = false;
};

// Everything the master holds now, without waiting.
void Drain(int master, const std::function<void(std::string_view)>& output) {
  char buffer[4096];
  while (true) {
    pollfd ready{master, POLLIN, 0};
    if (::poll(&ready, 1, 0) <= 0 || !(ready.revents & POLLIN)) return;
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got <= 0) return;
    output(std::string_view(buffer, static_cast<std::size_t>(got)));
  }
}

}  // namespace

bool OpenPseudoTerminal(int like_fd, PseudoTerminal& terminal) {
  Descriptor master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!master) return false;
  char name[128];
  if (::grantpt(master.Get()) != 0 || ::unlockpt(master.Get()) != 0 ||
      ::ptsname_r(master.Get(), name, sizeof name) != 0) {
    return false;
  }
  // The slave takes the modes through a descriptor of its own, closed before the child runs.
  if (const Descriptor slave(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC)); slave) {
    termios modes{};
    if (::tcgetattr(like_fd, &modes) == 0) ::tcsetattr(slave.Get(), TCSANOW, &modes);
    winsize size{};
    if (::ioctl(like_fd, TIOCGWINSZ, &size) == 0) ::ioctl(slave.Get(), TIOCSWINSZ, &size);
  }
  terminal.master = std::move(master);
  terminal.slave = name;
  return true;
}

RelayEnd RelayUntilEnd(pid_t child, PseudoTerminal& terminal, int input_fd,
                       const std::function<void(std::string_view)>& output,
                       std::chrono::steady_clock::time_point deadline, int& status) {
  using namespace std::chrono;
  RawWhileRelaying raw(input_fd);
  const Descriptor child_fd(static_cast<int>(::syscall(SYS_pidfd_open, child, 0)));
  const int pidfd = child_fd.Get();
  bool ended = false;
  bool cancelled = false;
  bool input_open = true;
  bool master_open = true;
  char buffer[4096];
  while (!ended) {
    pid_t reaped = ::waitpid(child, &status, WNOHANG);
    if (reaped == child || (reaped < 0 && errno != EINTR)) {
      ended = true;
      break;
    }
    const auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
    if (left.count() <= 0) break;
    pollfd watched[3] = {{master_open ? terminal.master.Get() : -1, POLLIN, 0},
                         {input_open ? input_fd : -1, POLLIN, 0},
                         {pidfd, POLLIN, 0}};
    // Without a descriptor of the child, its end is looked for every few milliseconds.
    const long long wait =
        pidfd >= 0 ? std::min<long long>(left.count(), 1000) : std::min<long long>(left.count(), 5);
    if (::poll(watched, 3, static_cast<int>(wait)) < 0) continue;
    if (watched[0].revents & (POLLIN | POLLHUP)) {
      const ssize_t got = ::read(terminal.master.Get(), buffer, sizeof buffer);
      if (got > 0) {
        output(std::string_view(buffer, static_cast<std::size_t>(got)));
      } else {
        master_open = false;  // no one holds the child's side any more
      }
    }
    if (watched[1].revents & (POLLIN | POLLHUP)) {
      const ssize_t got = ::read(input_fd, buffer, sizeof buffer);
      if (got > 0) {
        // Ctrl-C is the user's cancel, not the child's interrupt: what came before it still
        // reaches the child.
        const std::string_view typed(buffer, static_cast<std::size_t>(got));
        const std::size_t cancel = typed.find(static_cast<char>(kCtrlC));
        const std::string_view passed = typed.substr(0, cancel);
        (void)!::write(terminal.master.Get(), passed.data(), passed.size());
        if (cancel != std::string_view::npos) {
          cancelled = true;
          break;
        }
      } else {
        input_open = false;
      }
    }
  }
  if (ended) Drain(terminal.master.Get(), output);
  if (ended) return RelayEnd::kEnded;
  return cancelled ? RelayEnd::kCancelled : RelayEnd::kTimedOut;
}

}  // namespace einricht

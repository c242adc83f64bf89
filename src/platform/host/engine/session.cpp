// The run of one DOS program over its agent's channel.
#include "platform/host/engine/session.h"

#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "platform/host/engine/bios_keys.h"
#include "platform/host/files/descriptors.h"
#include "platform/host/processes/child_process.h"
#include "platform/keys.h"
#include "platform/text/dos_name_rules.h"

namespace einricht {
namespace {

using Clock = std::chrono::steady_clock;

// A frame begun and silent this long was begun by a stray byte.
constexpr int kSilenceMs = 100;
// The agent says hello every 100 ms until a run reached it whole: one is answered at most this
// often, and more than this many in a run are no agent's but a program flooding its line.
constexpr auto kHelloGap = std::chrono::milliseconds(50);
constexpr int kMostHellos = 200;
// What is read of the line before the run is sent, at most: more than a pseudo-terminal holds.
constexpr std::size_t kMostDrained = 1 << 20;
// What is read of the line at one time, so the clock is looked at whatever arrives.
constexpr int kMostReadsAtOnce = 16;

}  // namespace

DosSession::DosSession(int channel, std::uint32_t run, std::uint32_t taken, std::string command,
                       bool agent_waits, DosChildConsole* console, TextScreen* screen,
                       std::function<void(std::string_view)> output, Clock::time_point deadline,
                       OutputFiles* files)
    : channel_(channel),
      run_(run),
      taken_(taken),
      command_(std::move(command)),
      agent_waits_(agent_waits),
      console_(console),
      output_(std::move(output)),
      files_(files),
      deadline_(deadline) {
  if (screen != nullptr) mirror_.emplace(*screen);
}

// Written whole: the engine takes the bytes in as fast as the agent reads them (it holds back
// while the agent's receiver is full), and a run whose frames came damaged is asked for again.
void DosSession::Send(const std::string& frames) {
  std::size_t sent = 0;
  while (sent < frames.size()) {
    const ssize_t written = ::write(channel_, frames.data() + sent, frames.size() - sent);
    if (written > 0) {
      sent += static_cast<std::size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == EAGAIN) {
      if (Clock::now() >= deadline_) return;  // the run's time is up; its end follows
      pollfd room{channel_, POLLOUT, 0};
      ::poll(&room, 1, 10);
      continue;
    }
    return;  // the engine is gone; its end is noticed
  }
}

// Sent again on each hello; the keys typed before it follow it once.
void DosSession::SendRun() {
  Send(command_);
  run_sent_ = true;
  for (const ChildKey& key : typed_ahead_) SendKey(key);
  typed_ahead_.clear();
}

void DosSession::SendKey(const ChildKey& key) {
  const BiosKey bios = BiosKeyOf(key.code, key.scan);
  Send(KeyCommand(run_, bios.ascii, bios.scan));
  ++keys_sent_;
  // The key ends the program's key read: the timeout counts again, from where it stopped.
  if (key_read_since_) {
    // A run without a limit keeps none (its end of time cannot be moved on).
    if (deadline_ != Clock::time_point::max()) deadline_ += Clock::now() - *key_read_since_;
    key_read_since_.reset();
  }
}

// Ctrl-C is the user's cancel, never a key for the program. Keys typed before the run is sent
// wait for it, as many as the BIOS buffer would have kept.
void DosSession::Typed(const std::vector<ChildKey>& keys) {
  for (const ChildKey& key : keys) {
    if (done_) return;
    if (key.code == kCtrlC) {
      result_.outcome = DosRunResult::Outcome::kCancelled;
      done_ = true;
      return;
    }
    if (run_sent_) {
      SendKey(key);
    } else if (typed_ahead_.size() < kTypedAheadKeys) {
      typed_ahead_.push_back(key);
    }
  }
}

bool DosSession::ReadChannel() {
  std::array<char, 4096> bytes;
  bool any = false;
  for (int reads = 0; !done_ && reads < kMostReadsAtOnce; ++reads) {
    const ssize_t got = ::read(channel_, bytes.data(), bytes.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    any = true;
    decoder_.Feed(std::string_view(bytes.data(), static_cast<std::size_t>(got)));
  }
  return any;
}

bool DosSession::Supervise(pid_t child, int& status) {
  // Held by its owner: an ending unwinding through the wait closes it too.
  const Descriptor child_fd(static_cast<int>(::syscall(SYS_pidfd_open, child, 0)));
  const int pidfd = child_fd.Get();
  ::fcntl(channel_, F_SETFL, ::fcntl(channel_, F_GETFL) | O_NONBLOCK);
  // What came before the run is sent: the last run's late frames, dropped and counted, and the
  // hellos of an agent that has waited since (a machine started ahead of its first run says
  // hello for as long as the setup's first screens stand), answered by one run command.
  decoder_.Expect(run_, taken_);
  draining_ = true;
  std::array<char, 4096> bytes;
  for (std::size_t drained = 0; drained < kMostDrained;) {
    const ssize_t got = ::read(channel_, bytes.data(), bytes.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    drained += static_cast<std::size_t>(got);
    decoder_.Feed(std::string_view(bytes.data(), static_cast<std::size_t>(got)));
  }
  draining_ = false;
  if (agent_waits_ || hello_waiting_) {
    agent_waits_ = false;
    SendRun();
  }
  auto last_byte = Clock::now();
  bool ended = false;
  while (!done_) {
    if (LastingChildEnded(child, status)) {
      ReadChannel();
      ended = true;
      break;
    }
    const auto now = Clock::now();
    if (!key_read_since_ && now >= deadline_) {
      result_.outcome = DosRunResult::Outcome::kTimedOut;
      done_ = true;
      break;
    }
    const long long left =
        key_read_since_
            ? kSilenceMs
            : std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - now).count();
    // Without a descriptor of the child (an old kernel), its end is looked for often.
    const int timeout = static_cast<int>(std::min<long long>(left, pidfd >= 0 ? kSilenceMs : 5));
    std::vector<ChildKey> typed;
    int watched[3] = {channel_, 0, 0};
    std::size_t count = 1;
    if (pidfd >= 0) watched[count++] = pidfd;
    if (files_ != nullptr && files_->WakeFd() >= 0) watched[count++] = files_->WakeFd();
    const std::span<const int> fds(watched, count);
    if (console_ != nullptr) {
      console_->AwaitChild(fds, timeout, typed);
    } else {
      pollfd ready[3];
      for (std::size_t i = 0; i < count; ++i) ready[i] = pollfd{watched[i], POLLIN, 0};
      ::poll(ready, static_cast<nfds_t>(count), timeout);
    }
    Typed(typed);
    DrainFiles();
    if (ReadChannel()) {
      last_byte = Clock::now();
    } else if (Clock::now() - last_byte >= std::chrono::milliseconds(kSilenceMs)) {
      decoder_.Idle();
      last_byte = Clock::now();
    }
  }
  return ended;
}

DosRunResult DosSession::Result(int engine_status) const {
  DosRunResult result = result_;
  if (!done_ && result.reason.empty()) {
    // As the shell says it, not the raw wait status.
    std::string how;
    if (WIFSIGNALED(engine_status)) {
      const char* name = ::sigabbrev_np(WTERMSIG(engine_status));
      how = "was killed by signal " + std::to_string(WTERMSIG(engine_status));
      if (name != nullptr) how += std::string(" (SIG") + name + ")";
    } else {
      how = "ended with status " + std::to_string(WEXITSTATUS(engine_status));
    }
    result.reason = "the DOS engine " + how + " before the program did";
  }
  return result;
}

// The agent says hello until a run reached it whole: each hello is answered, at most once in
// kHelloGap; a flood of them fails the run.
void DosSession::Hello(int) {
  if (done_) return;
  if (draining_) {
    hello_waiting_ = true;
    return;
  }
  const auto now = Clock::now();
  if (run_sent_) {
    if (++hellos_ > kMostHellos) {
      result_.reason = "more than " + std::to_string(kMostHellos) +
                       " hellos of the DOS agent in one run: its line is flooded";
      done_ = true;
      return;
    }
    if (now - last_hello_ < kHelloGap) return;
  }
  last_hello_ = now;
  SendRun();
}

void DosSession::Mode(int mode, bool text_80x25) {
  if (mirror_) mirror_->Mode(mode, text_80x25);
}

void DosSession::Cells(int row, int column, std::span<const Cell> cells) {
  if (mirror_) mirror_->Cells(row, column, cells);
}

void DosSession::Scroll(int rows) {
  if (mirror_) mirror_->Scroll(rows);
}

void DosSession::Cursor(int column, int row, CursorShape shape) {
  if (mirror_) mirror_->Cursor(column, row, shape);
}

void DosSession::Pass(std::string_view cp437) {
  if (output_) {
    output_(cp437);
  } else if (result_.output.size() < kHeldOutput) {
    result_.output += cp437.substr(0, kHeldOutput - result_.output.size());
  }
}

// What the agent wrote to its file comes before anything it says later on the line.
void DosSession::DrainFiles() {
  if (files_ != nullptr) files_->Drain([this](std::string_view cp437) { Pass(cp437); });
}

void DosSession::Output(std::string_view cp437) {
  DrainFiles();
  Pass(cp437);
}

void DosSession::OutputFileEnded(int file, std::size_t length) {
  if (files_ == nullptr) return;
  files_->Ended(file, length, [this](std::string_view cp437) { Pass(cp437); });
  Send(OutputFileFreeCommand(run_, file));
}

// A key is given only when every key sent has been taken and the program waits with an empty
// buffer: a wait announced before the last key arrived is an old one. While the program blocks
// in a key read, the time is the user's: the timeout stops until a key is sent. A program that
// polls for keys between its work is timed on.
void DosSession::KeyWait(std::uint8_t keys_taken, bool blocked) {
  DrainFiles();
  if (console_ == nullptr || done_ || !run_sent_ || keys_taken != keys_sent_) return;
  if (blocked && !key_read_since_) key_read_since_ = Clock::now();
  std::vector<ChildKey> keys;
  switch (console_->KeysForChild(keys)) {
    case DosChildConsole::KeyAnswer::kTyped:
      return;
    case DosChildConsole::KeyAnswer::kNoneLeft:
      result_.outcome = DosRunResult::Outcome::kKeysRanOut;
      done_ = true;
      return;
    case DosChildConsole::KeyAnswer::kKeys:
      Typed(keys);
      return;
  }
}

void DosSession::Ended(int errorlevel, int) {
  if (!run_sent_ || done_) return;
  DrainFiles();
  result_.outcome = DosRunResult::Outcome::kRan;
  result_.errorlevel = errorlevel;
  done_ = true;
  agent_waits_ = true;
}

void DosSession::NotStarted(int dos_code) {
  if (!run_sent_ || done_) return;
  DrainFiles();
  result_.reason =
      "the DOS engine could not start the program (DOS code " + std::to_string(dos_code) + ")";
  done_ = true;
  agent_waits_ = true;
}

}  // namespace einricht

// The console on a real terminal: the screen model drawn in frames, keys read as DOS reads them.
#include "platform/terminal/terminal_console.h"

#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/exit_codes.h"
#include "platform/keys.h"
#include "platform/process_end.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_frame.h"
#include "platform/terminal/terminal_glyphs.h"
#include "platform/terminal/terminal_mode.h"
#include "platform/terminal/terminfo.h"
#include "platform/terminal/too_small_message.h"

namespace einricht {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kInput = STDIN_FILENO;
constexpr int kOutput = STDOUT_FILENO;
// How long the rest of an escape sequence may take before a lone Esc counts as the Esc key.
constexpr std::chrono::milliseconds kEscapeDelay{25};

TerminalCharset LocaleCharset() {
  locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return TerminalCharset::kAscii;
  TerminalCharset charset = CharsetOfCodeset(nl_langinfo_l(CODESET, locale));
  freelocale(locale);
  return charset;
}

bool ColourWanted() {
  const char* no_colour = std::getenv("NO_COLOR");
  return no_colour == nullptr || *no_colour == '\0';
}

void WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(kOutput, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd out{kOutput, POLLOUT, 0};
      poll(&out, 1, 100);
      continue;
    }
    if (n <= 0) return;  // the terminal is gone; the model goes on
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

struct TerminalConsole::State {
  State(Trace& trace, TextScreen& screen) : trace(trace), screen(screen) {}

  Trace& trace;
  SessionRecording* recording = nullptr;
  TextScreen& screen;  // the model the console owns
  bool started = false;
  TerminalMode mode;
  TerminalControls controls;
  GlyphTable glyphs;
  HighBytes high_bytes = HighBytes::kUtf8Only;

  ShownScreen shown;
  bool too_small = false;
  std::vector<std::string> too_small_message;  // its lines
  bool too_small_shown = false;
  int bells = 0;
  std::string farewell;

  std::string input;  // bytes read, not yet decoded
  bool partial = false;
  Clock::time_point partial_since;
  std::deque<std::uint8_t> keys;

  int page_before_child = 0;
  std::uint64_t drawn_generation = 0;
  Clock::time_point last_frame;

  void Send(std::string_view bytes) {
    if (recording != nullptr) recording->Output(bytes);
    WriteAll(bytes);
  }

  void QuerySize() {
    winsize size{};
    too_small = ioctl(kOutput, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0 &&
                (size.ws_col < kScreenColumns || size.ws_row < kScreenRows);
    if (too_small) {
      too_small_message = TooSmallMessage(size.ws_col, size.ws_row);
      too_small_shown = false;
    }
  }

  // The shell goes on below the last screen, under its lowest row that shows anything, so that
  // nothing of it scrolls away unless it fills the last row.
  void UpdateFarewell() {
    const Page& cells = screen.Cells(screen.ActivePage());
    int lowest = 0;
    for (int index = 0; index < kScreenColumns * kScreenRows; ++index) {
      const Cell& cell = cells[index];
      bool blank = (cell.character == ' ' || cell.character == 0) && (cell.attribute & 0x70) == 0;
      if (!blank) lowest = index / kScreenColumns + 1;
    }
    std::string below = lowest < kScreenRows
                            ? controls.move[lowest * kScreenColumns]
                            : controls.move[(kScreenRows - 1) * kScreenColumns] + "\r\n";
    farewell = controls.reset + below + controls.show_cursor;
    mode.SetFarewell(farewell);
  }

  // Draws what changed in the model since the last frame, in one write.
  void Render() {
    std::string frame;
    if (too_small) {
      if (!too_small_shown) {
        frame = controls.reset + controls.clear;
        for (std::size_t line = 0; line < too_small_message.size(); ++line) {
          if (line > 0) frame += "\r\n";
          for (unsigned char c : too_small_message[line]) frame += glyphs[c];
        }
        frame += controls.show_cursor;
        too_small_shown = true;
        farewell = controls.reset + "\r\n" + controls.show_cursor;
        mode.SetFarewell(farewell);
      }
      shown.valid = false;
    } else {
      const TextScreen& model = screen;
      frame =
          DrawFrame(model.Cells(model.ActivePage()), model.ShownCursorColumn(),
                    model.ShownCursorRow(), model.ShownCursorVisible(), controls, glyphs, shown);
      if (!frame.empty()) UpdateFarewell();
    }
    frame.append(static_cast<std::size_t>(bells), '\a');
    bells = 0;
    Send(frame);
    drawn_generation = screen.Generation();
    last_frame = Clock::now();
  }

  void HandleEvents() {
    if (!mode.TakeRedraw()) return;
    QuerySize();
    shown.valid = false;  // a resized terminal may have moved or dropped what it showed
  }

  void Flush() {
    if (!started) return;
    HandleEvents();
    Render();
  }

  void Decode(bool final) {
    while (!input.empty()) {
      DecodedKey key = DecodeKey(input, final, high_bytes);
      if (key.status == DecodedKey::Status::kPartial) {
        if (!partial) partial_since = Clock::now();
        partial = true;
        return;
      }
      partial = false;
      input.erase(0, key.length);
      // Keys typed while the screen cannot be seen answer nothing the user could read; only
      // Ctrl-C goes through, so the way out stays open.
      const bool way_out = key.codes.size() == 1 && key.codes[0] == kCtrlC;
      if (key.status == DecodedKey::Status::kComplete && (!too_small || way_out))
        keys.insert(keys.end(), key.codes.begin(), key.codes.end());
    }
    partial = false;
  }

  // Takes what the terminal sent, waiting for it at most `timeout_ms` (-1: until something
  // comes); the rest of an escape sequence is awaited for the escape delay.
  void Pump(int timeout_ms, std::span<const int> also = {}) {
    if (partial) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(partial_since +
                                                                        kEscapeDelay - Clock::now())
                      .count();
      timeout_ms = static_cast<int>(left < 0 ? 0 : left);
    }
    std::vector<pollfd> fds = {{kInput, POLLIN, 0}, {mode.WakeFd(), POLLIN, 0}};
    for (int fd : also) fds.push_back(pollfd{fd, POLLIN, 0});
    int ready = poll(fds.data(), fds.size(), timeout_ms);
    if (ready < 0) return;  // interrupted by a signal; the caller asks again
    if (fds[1].revents & POLLIN) {
      HandleEvents();
      Render();
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char bytes[256];
      ssize_t n = read(kInput, bytes, sizeof bytes);
      if (n > 0) {
        if (recording != nullptr) recording->Input(std::string_view(bytes, n));
        input.append(bytes, static_cast<std::size_t>(n));
        Decode(false);
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        EndProcess(kExitFailed);  // the terminal hung up without a signal
      }
    } else if (ready == 0 && partial) {
      Decode(true);
    }
  }
};

TerminalConsole::TerminalConsole(Trace& trace) : state_(std::make_unique<State>(trace, screen_)) {
  state_->screen.OnBell([state = state_.get()] {
    state->trace.Record("bell");
    ++state->bells;
  });
}

TerminalConsole::~TerminalConsole() {
  if (!state_->started) return;
  state_->Flush();
  if (state_->recording != nullptr) state_->recording->Output(state_->farewell);
  state_->mode.Leave();
}

void TerminalConsole::RecordTo(SessionRecording* recording) {
  state_->recording = recording;
}

bool TerminalConsole::Start(std::string& problem) {
  if (state_->started) return true;
  if (!isatty(kInput) || !isatty(kOutput)) {
    problem = "standard input and output must be a terminal (use --keys FILE to run without one)";
    return false;
  }
  TerminalCapabilities capabilities;
  if (!ReadTerminfo(capabilities, problem)) {
    problem += " (use --keys FILE to run without a terminal)";
    return false;
  }
  State& s = *state_;
  s.controls = MakeControls(capabilities, ColourWanted());
  TerminalCharset charset = LocaleCharset();
  s.glyphs = MakeGlyphTable(charset);
  s.high_bytes = charset == TerminalCharset::kUtf8 ? HighBytes::kUtf8Only : HighBytes::kLatin1;
  if (!s.mode.Enter(kInput, kOutput)) {
    problem = "the terminal's modes cannot be set";
    return false;
  }
  s.started = true;
  s.QuerySize();
  s.Render();
  return true;
}

std::uint8_t TerminalConsole::AwaitKey() {
  State& s = *state_;
  s.Flush();
  while (s.keys.empty()) {
    if (!s.started) EndProcess(kExitFailed);  // no terminal to read from
    s.Pump(-1);
  }
  std::uint8_t key = s.keys.front();
  s.keys.pop_front();
  return key;
}

bool TerminalConsole::KeyPressed() {
  State& s = *state_;
  s.Flush();
  if (!s.started) return false;
  s.Pump(0);
  while (s.partial && s.keys.empty()) s.Pump(0);
  return !s.keys.empty();
}

void TerminalConsole::Pause(int milliseconds) {
  State& s = *state_;
  s.Flush();
  s.trace.Record("wait " + std::to_string(milliseconds));
  auto until = Clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return;
    pollfd wake{s.started ? s.mode.WakeFd() : -1, POLLIN, 0};
    if (poll(&wake, 1, static_cast<int>(left)) > 0 && (wake.revents & POLLIN)) s.Flush();
  }
}

void TerminalConsole::ReleaseTerminal() {
  State& s = *state_;
  if (!s.started) return;
  s.Flush();
  // What the child prints starts on a fresh line below the setup's screen, as the shell would.
  s.Send(s.farewell.empty() ? s.controls.reset + s.controls.show_cursor : s.farewell);
  s.mode.Suspend();
}

void TerminalConsole::RelayChildOutput(std::string_view bytes) {
  if (state_->started) state_->Send(bytes);
}

void TerminalConsole::ShowChildOutput(std::string_view text) {
  if (!state_->started) return;
  // The recording is replayed without the terminal's own line-end translation.
  std::string lines;
  for (char c : text) lines += c == '\n' ? std::string("\r\n") : std::string(1, c);
  state_->Send(lines);
}

void TerminalConsole::ReclaimTerminal() {
  State& s = *state_;
  if (!s.started) return;
  s.mode.Resume();
  s.QuerySize();
  s.shown.valid = false;
  s.Render();
}

void TerminalConsole::BeginDosChild() {
  State& s = *state_;
  s.Flush();
  s.page_before_child = screen_.ActivePage();
  screen_.SelectPage(1);
  s.Flush();
}

void TerminalConsole::EndDosChild() {
  State& s = *state_;
  screen_.SelectPage(s.page_before_child);
  s.shown.valid = false;
  s.Flush();
}

// Frames follow the program's screen, at most one each kFrameInterval.
void TerminalConsole::AwaitChild(std::span<const int> fds, int timeout_ms,
                                 std::vector<ChildKey>& typed) {
  constexpr auto kFrameInterval = std::chrono::milliseconds(20);
  State& s = *state_;
  if (!s.started) {
    std::vector<pollfd> watched;
    for (int fd : fds) watched.push_back(pollfd{fd, POLLIN, 0});
    ::poll(watched.data(), watched.size(), timeout_ms);
    return;
  }
  if (screen_.Generation() != s.drawn_generation) {
    const auto due = s.last_frame + kFrameInterval;
    const auto now = Clock::now();
    if (now >= due) {
      s.Flush();
    } else {
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count();
      timeout_ms = std::min<int>(timeout_ms, static_cast<int>(wait) + 1);
    }
  }
  s.Pump(timeout_ms, fds);
  while (!s.keys.empty()) {
    ChildKey key{s.keys.front(), 0};
    s.keys.pop_front();
    if (key.code == 0 && !s.keys.empty()) {
      key.scan = s.keys.front();
      s.keys.pop_front();
    }
    typed.push_back(key);
  }
}

DosChildConsole::KeyAnswer TerminalConsole::KeysForChild(std::vector<ChildKey>&) {
  return KeyAnswer::kTyped;
}

void TerminalConsole::EndForLackOfKeys() {
  EndProcess(kExitInternalError);  // a terminal has no key script to run out of
}

}  // namespace einricht

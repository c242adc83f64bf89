// The console on a real terminal: the screen model drawn in paced frames by a painter thread,
// keys read as DOS reads them.
#include "platform/terminal/terminal_console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/ending/process_end.h"
#include "platform/exit_codes.h"
#include "platform/keys.h"
#include "platform/terminal/german_letters.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/plain_text.h"
#include "platform/terminal/sign_of_life.h"
#include "platform/terminal/terminal_frame.h"
#include "platform/terminal/terminal_glyphs.h"
#include "platform/terminal/terminal_mode.h"
#include "platform/terminal/terminal_picture.h"
#include "platform/terminal/terminfo.h"
#include "platform/terminal/too_small_message.h"
#include "platform/text/cp437.h"

namespace einricht {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kInput = STDIN_FILENO;
constexpr int kOutput = STDOUT_FILENO;
// How long the rest of an escape sequence may take before a lone Esc counts as the Esc key.
constexpr std::chrono::milliseconds kEscapeDelay{25};
// Frames are at least this far apart, and a change waits at most this long for its frame
// beyond the one before it: a change is on the terminal within twice this time.
constexpr std::chrono::milliseconds kFrameInterval{20};
// How often a key read looks whether a window too small for the screen has grown.
constexpr int kTooSmallLookMilliseconds = 50;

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

bool BlankCell(const Cell& cell) {
  return (cell.character == ' ' || cell.character == 0 || cell.character == 0xFF) &&
         (cell.attribute & 0x70) == 0;
}

// The number of the lowest row of a view that shows anything, 0 when none does.
int LowestUsedRow(const ScreenView& view) {
  int lowest = 0;
  for (int index = 0; index < kScreenColumns * view.rows; ++index)
    if (!BlankCell(view.cells[index])) lowest = index / kScreenColumns + 1;
  return lowest;
}

std::span<Cell> RowsOf(ScreenView& view) {
  return std::span<Cell>(view.cells.data(), static_cast<std::size_t>(view.rows) * kScreenColumns);
}

}  // namespace

int RecordedRows() {
  winsize size{};
  if (ioctl(kOutput, TIOCGWINSZ, &size) != 0 || size.ws_row == 0) return kScreenRows;
  return std::clamp(static_cast<int>(size.ws_row), kScreenRows, kMostRows);
}

std::string LocaleNotice() {
  const std::string codeset = LocaleCodeset();
  if (CharsetOfCodeset(codeset) != TerminalCharset::kAscii) return {};
  std::string name = "C";
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      name = value;
      break;
    }
  }
  return "the locale " + name + " (" + (codeset.empty() ? "not installed" : codeset) +
         ") shows no German letters: they are written as ae, oe, ue and ss; a UTF-8 locale "
         "(LC_ALL=C.UTF-8) shows them as they are";
}

namespace {

// The pipe that wakes the painter: both ends closed with their owner.
class WakePipe {
 public:
  WakePipe() = default;
  ~WakePipe() { Close(); }
  WakePipe(const WakePipe&) = delete;
  WakePipe& operator=(const WakePipe&) = delete;

  bool Open() { return pipe2(ends_, O_CLOEXEC | O_NONBLOCK) == 0; }
  void Close() {
    for (int& end : ends_) {
      if (end >= 0) close(end);
      end = -1;
    }
  }
  int ReadEnd() const { return ends_[0]; }
  int WriteEnd() const { return ends_[1]; }

 private:
  int ends_[2] = {-1, -1};
};

}  // namespace

struct TerminalConsole::State {
  State(Trace& trace, TextScreen& screen) : trace(trace), screen(screen) {}

  Trace& trace;
  TextScreen& screen;  // the model the console owns; only the program's thread touches it
  bool started = false;
  TerminalControls controls;
  GlyphTable glyphs;
  bool spell_out = false;  // the locale shows no German letters
  HighBytes high_bytes = HighBytes::kUtf8Only;

  // Shared by the program's thread and the painter: everything below up to the keyboard, and
  // every write to the terminal and the recording.
  std::mutex lock;
  SessionRecording* recording = nullptr;
  TerminalMode mode;
  ScreenView latest;   // the model as it stood after its last change
  ScreenView picture;  // what the last frame drew of it
  int terminal_rows = kScreenRows;
  int window_top = 1;     // of a page with more rows than the terminal
  bool changed = false;   // `latest` or a bell is not on the terminal yet
  bool released = false;  // the terminal is a child's
  bool stopping = false;
  Clock::time_point last_frame{};
  ShownScreen shown;
  bool too_small = false;
  std::vector<std::string> too_small_message;  // its lines
  bool too_small_shown = false;
  int bells = 0;
  WakePipe poke;  // wakes the painter
  std::thread painter;

  // The keyboard, the program's thread only.
  std::string input;  // bytes read, not yet decoded
  bool partial = false;
  Clock::time_point partial_since;
  std::deque<std::uint8_t> keys;
  int page_before_child = 0;
  // An xterm: it reports the keys with modifiers DOS programs read when asked to.
  bool xterm = false;

  // DOS programs read keys with modifiers that the setup does not; with `lock` held.
  void ModifyOtherKeys(bool on) {
    if (!xterm) return;
    const std::string_view written = mode.ModifyOtherKeys(on);
    if (recording != nullptr && !written.empty()) recording->Output(written);
  }

  // The DOS program running, for its sign of life; with `lock` held.
  std::string child_program;  // empty: none runs
  Clock::time_point child_since, child_shown;
  bool child_waits = false;  // for a key, since it last showed something
  std::string sign;          // the sign of life on show, code page 437

  // With `lock` held from here to the keyboard part.

  void Send(std::string_view bytes) {
    if (recording != nullptr) recording->Output(bytes);
    WriteAll(bytes);
  }

  void Poke() {
    if (poke.WriteEnd() >= 0) (void)!write(poke.WriteEnd(), "p", 1);
  }

  void MarkChanged() {
    if (changed) return;
    changed = true;
    Poke();
  }

  void QuerySize() {
    winsize size{};
    const bool known = ioctl(kOutput, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0;
    too_small = known && (size.ws_col < kScreenColumns || size.ws_row < kScreenRows);
    terminal_rows = known ? size.ws_row : kScreenRows;
    if (too_small) {
      too_small_message = TooSmallMessage(size.ws_col, size.ws_row, spell_out);
      too_small_shown = false;
    }
  }

  // The farewells the terminal may get, chosen from as the screen changes: none before the first
  // frame; below the last screen, under its lowest row that shows anything, so that nothing of
  // it scrolls away unless it fills the last row; on a fresh line; and after a child had the
  // terminal, its modes too.
  static constexpr std::size_t kBelowRow = 1;  // + the lowest row that shows anything, 0 to 50
  static constexpr std::size_t kOnAFreshLine = kBelowRow + kMostRows + 1;
  static constexpr std::size_t kAfterAChild = kOnAFreshLine + 1;

  std::vector<std::string> Farewells() const {
    std::vector<std::string> farewells = {""};  // before the first frame
    for (int lowest = 0; lowest <= kMostRows; ++lowest) {
      // Below the 25 rows every terminal has, a line end from the lowest row: it scrolls only
      // where that row is the terminal's last.
      const std::string below = lowest < kScreenRows
                                    ? controls.move[lowest * kScreenColumns]
                                    : controls.move[(lowest - 1) * kScreenColumns] + "\r\n";
      farewells.push_back(controls.reset + below + controls.show_cursor);
    }
    farewells.push_back(controls.reset + "\r\n" + controls.show_cursor);
    farewells.push_back(controls.child_modes_reset + controls.reset + controls.show_cursor);
    return farewells;
  }

  void UpdateFarewell() {
    mode.ChooseFarewell(kBelowRow + static_cast<std::size_t>(LowestUsedRow(picture)));
  }

  std::string TooSmallFrame(const std::vector<std::string>& lines) {
    std::string frame = controls.reset + controls.clear;
    for (std::size_t line = 0; line < lines.size(); ++line) {
      if (line > 0) frame += "\r\n";
      for (unsigned char c : lines[line]) frame += glyphs[c];
    }
    return frame + controls.show_cursor;
  }

  // Draws what changed since the last frame, in one write.
  void Render() {
    std::string frame;
    if (too_small) {
      if (!too_small_shown) {
        frame = TooSmallFrame(too_small_message);
        too_small_shown = true;
        mode.ChooseFarewell(kOnAFreshLine);
      }
      shown.valid = false;
    } else {
      ComposePicture(latest, terminal_rows, window_top, picture);
      // On the status line of the program's page.
      if (!sign.empty()) {
        OverlayLine(&picture.cells[static_cast<std::size_t>(picture.rows - 1) * kScreenColumns],
                    sign);
      }
      int column = picture.column;
      if (spell_out) column = SpellOutGermanLetters(RowsOf(picture), column, picture.row);
      frame = DrawFrame(RowsOf(picture), column, picture.row, picture.cursor_visible, controls,
                        glyphs, shown);
      if (!frame.empty()) UpdateFarewell();
    }
    frame.append(static_cast<std::size_t>(bells), '\a');
    bells = 0;
    changed = false;
    last_frame = Clock::now();
    Send(frame);
  }

  // The last frame: in a window too small for the screen, its text as lines from the top of
  // a cleared terminal, so the last message can be read.
  void RenderLast() {
    if (!too_small) {
      if (changed) Render();
      return;
    }
    std::vector<std::string> lines;
    for (int row = 0; row < LowestUsedRow(latest); ++row) {
      std::string line;
      for (int column = 0; column < latest.columns; ++column)
        line += static_cast<char>(latest.cells[row * kScreenColumns + column].character);
      line.erase(line.find_last_not_of(std::string(" \0\xFF", 3)) + 1);
      lines.push_back(line);
    }
    std::string frame = TooSmallFrame(lines);
    frame.append(static_cast<std::size_t>(bells), '\a');
    bells = 0;
    Send(frame);
    mode.ChooseFarewell(kOnAFreshLine);
  }

  // The painter's thread: draws each change when its frame is due, and redraws after a resize
  // or a stop, also while the program works without reading keys.
  void Paint() {
    const int wake = mode.WakeFd();
    for (;;) {
      int timeout = -1;
      {
        std::lock_guard<std::mutex> guard(lock);
        if (stopping) return;
        if (changed && !released) {
          const auto left = std::chrono::ceil<std::chrono::milliseconds>(
              last_frame + kFrameInterval - Clock::now());
          if (left.count() <= 0) {
            Render();
            continue;
          }
          timeout = static_cast<int>(left.count());
        }
      }
      pollfd fds[2] = {{poke.ReadEnd(), POLLIN, 0}, {wake, POLLIN, 0}};
      if (poll(fds, 2, timeout) <= 0) continue;
      char drained[64];
      if (fds[0].revents & POLLIN)
        while (read(poke.ReadEnd(), drained, sizeof drained) > 0) {
        }
      if (fds[1].revents & POLLIN) {
        std::lock_guard<std::mutex> guard(lock);
        if (mode.TakeRedraw()) {
          QuerySize();
          shown.valid = false;  // a resized terminal may have moved or dropped what it showed
          changed = true;
        }
      }
    }
  }

  void StartPainter() {
    // Signals go to the program's thread; only faults of the painter's own stay its own.
    sigset_t all, before;
    sigfillset(&all);
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigdelset(&all, fault);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    painter = std::thread([this] { Paint(); });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }

  void StopPainter() {
    {
      std::lock_guard<std::mutex> guard(lock);
      stopping = true;
      Poke();
    }
    if (painter.joinable()) painter.join();
  }

  // The keyboard, on the program's thread.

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
      if (key.status == DecodedKey::Status::kComplete)
        keys.insert(keys.end(), key.codes.begin(), key.codes.end());
    }
    partial = false;
  }

  // Takes what the terminal sent, waiting for it at most `timeout_ms` (-1: until something
  // comes); the rest of an escape sequence is awaited for the escape delay.
  // `also`: descriptors whose readiness ends the wait as well.
  void Pump(int timeout_ms, std::span<const int> also = {}) {
    if (partial) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(partial_since +
                                                                        kEscapeDelay - Clock::now())
                      .count();
      left = left < 0 ? 0 : left;
      if (timeout_ms < 0 || left < timeout_ms) timeout_ms = static_cast<int>(left);
    }
    std::vector<pollfd> fds = {{kInput, POLLIN, 0}};
    for (int fd : also) fds.push_back(pollfd{fd, POLLIN, 0});
    int ready = poll(fds.data(), fds.size(), timeout_ms);
    if (ready < 0) return;  // interrupted by a signal; the caller asks again
    const pollfd& in = fds[0];
    if (in.revents & (POLLIN | POLLHUP | POLLERR)) {
      char bytes[256];
      ssize_t n = read(kInput, bytes, sizeof bytes);
      if (n > 0) {
        {
          std::lock_guard<std::mutex> guard(lock);
          if (recording != nullptr) recording->Input(std::string_view(bytes, n));
        }
        input.append(bytes, static_cast<std::size_t>(n));
        Decode(false);
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        EndProcess(kExitFailed);  // the terminal hung up without a signal
      }
    } else if (partial && Clock::now() - partial_since >= kEscapeDelay) {
      Decode(true);
    }
  }

  // Everything typed so far, decoded, without waiting beyond an escape sequence's delay.
  void PumpWaiting() {
    Pump(0);
    while (partial) Pump(0);
  }

  bool TooSmall() {
    std::lock_guard<std::mutex> guard(lock);
    return too_small;
  }

  // Before the painter starts: the lines where the shell left the cursor, read until a key
  // comes or the time is up. The first frame clears them away.
  void ShowNotices(std::string_view notices, int milliseconds) {
    std::string lines;
    for (char c : notices) lines += c == '\n' ? std::string("\r\n") : std::string(1, c);
    {
      std::lock_guard<std::mutex> guard(lock);
      Send(lines);
    }
    const auto until = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (keys.empty()) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0) break;
      Pump(static_cast<int>(left));
    }
    const bool cancel = TakeCtrlC();
    keys.clear();
    if (cancel) keys.push_back(kCtrlC);
  }

  // Takes the first Ctrl-C out of the keyboard buffer; every other key stays where it was.
  bool TakeCtrlC() {
    auto found = std::find(keys.begin(), keys.end(), kCtrlC);
    if (found == keys.end()) return false;
    keys.erase(found);
    return true;
  }
};

TerminalConsole::TerminalConsole(Trace& trace) : state_(std::make_unique<State>(trace, screen_)) {
  State* state = state_.get();
  state->screen.OnBell([state] {
    state->trace.Record("bell");
    std::lock_guard<std::mutex> guard(state->lock);
    ++state->bells;
    state->MarkChanged();
  });
  state->screen.OnChange([state] {
    std::lock_guard<std::mutex> guard(state->lock);
    TakeView(state->screen, state->latest);
    // A DOS program that shows something is alive.
    state->child_shown = Clock::now();
    state->child_waits = false;
    state->sign.clear();
    state->MarkChanged();
  });
}

TerminalConsole::~TerminalConsole() {
  State& s = *state_;
  // The model outlives the state its listeners reach.
  screen_.OnChange(nullptr);
  screen_.OnBell(nullptr);
  if (!s.started) return;
  s.StopPainter();
  s.RenderLast();
  if (s.recording != nullptr) s.recording->Output(s.mode.ChosenFarewell());
  s.mode.Leave();
  s.poke.Close();
}

void TerminalConsole::RecordTo(SessionRecording* recording) {
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->recording = recording;
}

Result<> TerminalConsole::Start(std::string_view notices, int notice_milliseconds) {
  if (state_->started) return {};
  if (!isatty(kInput) || !isatty(kOutput)) {
    return Failed(
        "standard input and output must be a terminal (use --keys FILE to run without one)");
  }
  const Result<TerminalCapabilities> capabilities = ReadTerminfo();
  if (!capabilities) {
    return Failed(capabilities.reason() + " (use --keys FILE to run without a terminal)");
  }
  State& s = *state_;
  s.controls = MakeControls(*capabilities, ColourWanted());
  TerminalCharset charset = CharsetOfCodeset(LocaleCodeset());
  s.glyphs = MakeGlyphTable(charset);
  s.spell_out = charset == TerminalCharset::kAscii;
  const char* term = std::getenv("TERM");
  s.xterm = term != nullptr && std::string_view(term).starts_with("xterm");
  s.high_bytes = charset == TerminalCharset::kUtf8     ? HighBytes::kUtf8Only
                 : charset == TerminalCharset::kLatin9 ? HighBytes::kLatin9
                                                       : HighBytes::kLatin1;
  if (s.recording != nullptr &&
      (charset == TerminalCharset::kLatin1 || charset == TerminalCharset::kLatin9))
    s.recording->TakeBytesAsLatin1();
  if (!s.poke.Open()) return Failed("the console cannot start its painter");
  if (!s.mode.Enter(kInput, kOutput, s.Farewells())) {
    s.poke.Close();
    return Failed("the terminal's modes cannot be set");
  }
  s.started = true;
  if (!notices.empty()) s.ShowNotices(notices, notice_milliseconds);
  {
    std::lock_guard<std::mutex> guard(s.lock);
    TakeView(s.screen, s.latest);
    s.QuerySize();
    s.Render();
  }
  s.StartPainter();
  return {};
}

std::uint8_t TerminalConsole::AwaitKey() {
  State& s = *state_;
  if (!s.started) EndProcess(kExitFailed);  // no terminal to read from
  for (;;) {
    // In a window too small for the screen, keys wait for it to grow; only the way out goes.
    const bool too_small = s.TooSmall();
    if (too_small && s.TakeCtrlC()) return kCtrlC;
    // The keys only DOS programs read are none of the setup's.
    DropKeysOnlyDosProgramsRead(s.keys);
    if (!too_small && !s.keys.empty()) break;
    s.Pump(too_small ? kTooSmallLookMilliseconds : -1);
  }
  std::uint8_t key = s.keys.front();
  s.keys.pop_front();
  return key;
}

bool TerminalConsole::KeyPressed() {
  State& s = *state_;
  if (!s.started) return false;
  s.PumpWaiting();
  if (s.TooSmall()) return std::find(s.keys.begin(), s.keys.end(), kCtrlC) != s.keys.end();
  DropKeysOnlyDosProgramsRead(s.keys);
  return !s.keys.empty();
}

bool TerminalConsole::TakeCancel() {
  State& s = *state_;
  if (!s.started) return false;
  s.PumpWaiting();
  return s.TakeCtrlC();
}

void TerminalConsole::Pause(int milliseconds) {
  State& s = *state_;
  s.trace.Record("wait " + std::to_string(milliseconds));
  auto until = Clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return;
    if (!s.started) {
      poll(nullptr, 0, static_cast<int>(left));
      continue;
    }
    // The user's cancel ends the pause at once; the caller takes it.
    if (std::find(s.keys.begin(), s.keys.end(), kCtrlC) != s.keys.end()) return;
    s.Pump(static_cast<int>(left));
  }
}

void TerminalConsole::ReleaseTerminal() {
  State& s = *state_;
  if (!s.started) return;
  std::lock_guard<std::mutex> guard(s.lock);
  // A host child runs below the setup's screen, even where the setup put page 1 on show for it
  // (where a DOS child's page stays as DOS keeps it).
  if (screen_.ActivePage() != 0) {
    std::copy(screen_.Cells().begin(), screen_.Cells().end(), s.latest.cells.begin());
    s.latest.columns = kScreenColumns;
    s.latest.rows = kScreenRows;
    s.latest.column = screen_.ScreenCursorColumn();
    s.latest.row = screen_.ScreenCursorRow();
    s.latest.cursor_visible = screen_.CursorVisible();
    s.changed = true;
  }
  if (s.changed) s.Render();
  // What the child prints starts on a fresh line below the setup's screen, as the shell would.
  const std::string_view farewell = s.mode.ChosenFarewell();
  s.Send(farewell.empty() ? s.controls.reset + s.controls.show_cursor : std::string(farewell));
  // Should the program end while the child holds the terminal, the child's modes go too.
  s.mode.ChooseFarewell(State::kAfterAChild);
  s.released = true;
  s.mode.Suspend();
}

void TerminalConsole::RelayChildOutput(std::string_view bytes) {
  if (!state_->started) return;
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->Send(bytes);
}

void TerminalConsole::ShowChildOutput(std::string_view text) {
  if (!state_->started) return;
  // The recording is replayed without the terminal's own line-end translation.
  std::string lines;
  for (char c : text) lines += c == '\n' ? std::string("\r\n") : std::string(1, c);
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->Send(lines);
}

void TerminalConsole::ReclaimTerminal() {
  State& s = *state_;
  if (!s.started) return;
  std::lock_guard<std::mutex> guard(s.lock);
  s.mode.Resume();
  // Whatever modes the child left, the frames assume the terminal's plain ones.
  s.Send(s.controls.child_modes_reset);
  s.released = false;
  s.QuerySize();
  s.shown.valid = false;
  s.Render();
}

// The painter draws the program's page as the mirror changes it; this thread reads the keys.
void TerminalConsole::BeginDosChild(std::string_view program) {
  State& s = *state_;
  s.page_before_child = screen_.ActivePage();
  screen_.SelectPage(1);
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.started) s.ModifyOtherKeys(true);
  s.child_program = program;
  s.child_since = s.child_shown = Clock::now();
  s.child_waits = false;
}

void TerminalConsole::EndDosChild() {
  State& s = *state_;
  if (s.started) {
    // The program's last screen is drawn once, however soon it ended after its last change,
    // when its frame is due.
    std::unique_lock<std::mutex> guard(s.lock);
    if (s.changed && !s.released) {
      const Clock::time_point due = s.last_frame + kFrameInterval;
      guard.unlock();
      std::this_thread::sleep_until(due);
      guard.lock();
      if (s.changed && !s.released) s.Render();
    }
  }
  std::unique_lock<std::mutex> cleared(s.lock);
  s.child_program.clear();
  cleared.unlock();
  screen_.SelectPage(s.page_before_child);
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.started) s.ModifyOtherKeys(false);
  s.shown.valid = false;  // the setup's screen again whole
  s.MarkChanged();
}

void TerminalConsole::AwaitChild(std::span<const int> fds, int timeout_ms,
                                 std::vector<ChildKey>& typed) {
  State& s = *state_;
  if (!s.started) {
    std::vector<pollfd> watched;
    for (int fd : fds) watched.push_back(pollfd{fd, POLLIN, 0});
    poll(watched.data(), watched.size(), timeout_ms);
    return;
  }
  s.Pump(timeout_ms, fds);
  {
    // Shown nothing new for a while and waiting for no key: the user is told it still runs.
    std::lock_guard<std::mutex> guard(s.lock);
    const auto now = Clock::now();
    if (!s.child_program.empty() && !s.child_waits &&
        now - s.child_shown >= std::chrono::seconds(kSignOfLifeSeconds)) {
      const int seconds = static_cast<int>(
          std::chrono::duration_cast<std::chrono::seconds>(now - s.child_since).count());
      std::string sign = SignOfLife(s.child_program, seconds);
      if (sign != s.sign) {
        s.sign = std::move(sign);
        s.MarkChanged();
      }
    }
  }
  while (!s.keys.empty()) {
    ChildKey key{s.keys.front(), 0};
    s.keys.pop_front();
    if (key.code == kExtendedKey && !s.keys.empty()) {
      key.scan = s.keys.front();
      s.keys.pop_front();
    }
    typed.push_back(key);
  }
}

DosChildConsole::KeyAnswer TerminalConsole::KeysForChild(std::vector<ChildKey>&) {
  State& s = *state_;
  std::lock_guard<std::mutex> guard(s.lock);
  s.child_waits = true;
  if (!s.sign.empty()) {
    s.sign.clear();
    s.MarkChanged();
  }
  return KeyAnswer::kTyped;
}

void TerminalConsole::EndForLackOfKeys() {
  EndProcess(kExitInternalError);  // a terminal has no key script to run out of
}

}  // namespace einricht

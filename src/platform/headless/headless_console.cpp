// The console of headless runs: the key script, the virtual clock and the screen dumps.
#include "platform/headless/headless_console.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <thread>

#include "platform/ending/process_end.h"
#include "platform/exit_codes.h"
#include "platform/keys.h"
#include "platform/text/cp437.h"

namespace einricht {
namespace {

// The dump's header after its number: the cursor in screen coordinates and whether it shows.
std::string CursorLine(const TextScreen& screen) {
  return "cursor " + std::to_string(screen.ShownCursorColumn()) + "," +
         std::to_string(screen.ShownCursorRow()) +
         (screen.ShownCursorVisible() ? " visible\n" : " hidden\n");
}

}  // namespace

std::string ScreenText(const TextScreen& screen) {
  static constexpr char kHex[] = "0123456789abcdef";
  const Page& cells = screen.Cells(screen.ActivePage());
  std::string text;
  text.reserve(kScreenRows * (kScreenColumns * 3 + 1) * 2);
  for (int row = 0; row < kScreenRows; ++row) {
    for (int column = 0; column < kScreenColumns; ++column) {
      // A NUL cell shows as a blank, as on the screen; a file should not hold NUL bytes.
      AppendUtf8(text, Cp437Glyph(cells[row * kScreenColumns + column].character));
    }
    text += '\n';
  }
  text += "colours\n";
  for (int row = 0; row < kScreenRows; ++row) {
    for (int column = 0; column < kScreenColumns; ++column) {
      std::uint8_t attribute = cells[row * kScreenColumns + column].attribute;
      text += kHex[attribute & 0x0F];
      text += kHex[attribute >> 4];
    }
    text += '\n';
  }
  return text;
}

HeadlessConsole::HeadlessConsole(std::vector<ScriptKey> keys, HeadlessOptions options, Trace& trace)
    : options_(std::move(options)),
      trace_(trace),
      script_(std::make_move_iterator(keys.begin()), std::make_move_iterator(keys.end())) {
  if (!options_.screen_file.empty()) {
    Result<std::unique_ptr<OutputFile>> opened = OutputFile::Open(options_.screen_file);
    if (opened) {
      screen_file_ = std::move(*opened);
    } else {
      open_failure_ = opened.reason();
    }
  }
  screen_.OnBell([this] { trace_.Record("bell"); });
  // A first key typed ahead is in the buffer before the program asks for anything.
  TakeScreenMarks();
  TakeAheadKey();
}

HeadlessConsole::~HeadlessConsole() = default;

Result<> HeadlessConsole::CloseScreenFile() {
  return CloseOutputFile(screen_file_);
}

// <screen> marks reached once the keys before them are read; they dump at the next key wait.
void HeadlessConsole::TakeScreenMarks() {
  while (!script_.empty() && script_.front().kind == ScriptKey::Kind::kScreen) {
    dump_pending_ = true;
    script_.pop_front();
  }
}

void HeadlessConsole::TakeAheadKey() {
  if (!buffer_.empty() || script_.empty() || !script_.front().ahead) return;
  buffer_.insert(buffer_.end(), script_.front().codes.begin(), script_.front().codes.end());
  script_.pop_front();
}

std::uint8_t HeadlessConsole::AwaitKey() {
  if (buffer_.empty()) TakeScreenMarks();
  if (dump_pending_) {
    dump_pending_ = false;
    DumpScreen();
  }
  DropDosOnlyKeys();
  while (buffer_.empty()) {
    if (dump_pending_) {
      dump_pending_ = false;
      DumpScreen();
    }
    if (script_.empty()) TakeSuppliedKeys();
    if (script_.empty()) {
      ran_out_ = true;
      DumpScreenAtExit();
      EndProcess(kExitScriptRanOut);
    }
    buffer_.insert(buffer_.end(), script_.front().codes.begin(), script_.front().codes.end());
    script_.pop_front();
    DropDosOnlyKeys();
  }
  std::uint8_t code = buffer_.front();
  buffer_.pop_front();
  if (buffer_.empty()) {
    TakeScreenMarks();
    TakeAheadKey();
  }
  return code;
}

// A key only DOS programs read (F11, Alt-X ...) that reaches the setup is dropped, as the
// terminal drops it; the keys typed ahead behind it come in its place.
void HeadlessConsole::DropDosOnlyKeys() {
  while (!buffer_.empty()) {
    const std::size_t before = buffer_.size();
    DropKeysOnlyDosProgramsRead(buffer_);
    if (buffer_.size() == before || !buffer_.empty()) return;
    TakeScreenMarks();
    TakeAheadKey();
  }
}

void HeadlessConsole::TakeSuppliedKeys() {
  if (!supply_) return;
  const std::vector<std::uint8_t> codes = supply_->MoreKeys();
  for (std::size_t i = 0; i < codes.size(); ++i) {
    ScriptKey key;
    key.codes.push_back(codes[i]);
    if (codes[i] == kExtendedKey && i + 1 < codes.size()) key.codes.push_back(codes[++i]);
    script_.push_back(key);
  }
}

void HeadlessConsole::TakeSuppliedDosKey() {
  if (!supply_) return;
  const std::vector<std::uint8_t> codes = supply_->NextDosKey();
  if (codes.empty()) return;
  ScriptKey key;
  for (std::uint8_t code : codes) key.codes.push_back(code);
  script_.push_back(key);
}

bool HeadlessConsole::KeyPressed() {
  DropDosOnlyKeys();
  return !buffer_.empty();
}

// Only a Ctrl-C already in the buffer (typed ahead) can be seen between key reads.
bool HeadlessConsole::TakeCancel() {
  auto found = std::find(buffer_.begin(), buffer_.end(), kCtrlC);
  if (found == buffer_.end()) return false;
  buffer_.erase(found);
  if (buffer_.empty()) {
    TakeScreenMarks();
    TakeAheadKey();
  }
  return true;
}

void HeadlessConsole::Pause(int milliseconds) {
  if (options_.screen_on_wait) DumpScreen();
  if (milliseconds < 0) milliseconds = 0;
  trace_.Record("wait " + std::to_string(milliseconds));
  clock_ += milliseconds;
  if (options_.real_time) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void HeadlessConsole::DumpScreen() {
  std::string dump = CursorLine(screen_) + ScreenText(screen_);
  ++dumps_;
  if (screen_file_) {
    screen_file_->Write("screen " + std::to_string(dumps_) + " " + dump);
  }
  last_dump_ = std::move(dump);
}

void HeadlessConsole::DumpScreenAtExit() {
  if (dumps_ > 0 && last_dump_ == CursorLine(screen_) + ScreenText(screen_)) return;
  DumpScreen();
}

void HeadlessConsole::BeginDosChild(std::string_view) {
  page_before_child_ = screen_.ActivePage();
  screen_.SelectPage(1);
}

void HeadlessConsole::EndDosChild() {
  screen_.SelectPage(page_before_child_);
}

void HeadlessConsole::AwaitChild(std::span<const int> fds, int timeout_ms, std::vector<ChildKey>&) {
  std::vector<pollfd> watched;
  for (int fd : fds) watched.push_back(pollfd{fd, POLLIN, 0});
  ::poll(watched.data(), watched.size(), timeout_ms);
}

// As a key read of the setup: the buffer first, then the script's next key; a <screen> reached
// dumps the program's screen first.
DosChildConsole::KeyAnswer HeadlessConsole::KeysForChild(std::vector<ChildKey>& keys) {
  if (buffer_.empty()) TakeScreenMarks();
  if (dump_pending_ || options_.screen_on_wait) {
    dump_pending_ = false;
    DumpScreen();
  }
  if (buffer_.empty()) {
    if (script_.empty()) TakeSuppliedDosKey();
    if (script_.empty()) return KeyAnswer::kNoneLeft;
    buffer_.insert(buffer_.end(), script_.front().codes.begin(), script_.front().codes.end());
    script_.pop_front();
  }
  // Keys typed ahead behind it are in the buffer as soon as it is read.
  while (!script_.empty() && script_.front().kind == ScriptKey::Kind::kKey &&
         script_.front().ahead) {
    buffer_.insert(buffer_.end(), script_.front().codes.begin(), script_.front().codes.end());
    script_.pop_front();
  }
  while (!buffer_.empty()) {
    ChildKey key{buffer_.front(), 0};
    buffer_.pop_front();
    if (key.code == 0 && !buffer_.empty()) {
      key.scan = buffer_.front();
      buffer_.pop_front();
    }
    keys.push_back(key);
  }
  TakeScreenMarks();
  return KeyAnswer::kKeys;
}

// The supplied keys name their own line; the script's ran-out line is main's.
void HeadlessConsole::EndForLackOfKeys() {
  DumpScreenAtExit();
  if (supply_) EndProcess(kExitScriptRanOut, supply_->NoDosKeyLeft());
  ran_out_ = true;
  EndProcess(kExitScriptRanOut);
}

}  // namespace einricht

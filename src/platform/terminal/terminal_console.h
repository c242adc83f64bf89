// terminal/: the console on a real terminal, its frames, glyphs, modes, keys and recording.
// The console on a real terminal (ncursesw): draws the screen model in paced frames whenever it
// changed, reads and decodes keys, hands the terminal to child programs, and leaves the terminal
// as it found it on every way out.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/dos_child_console.h"
#include "platform/model_console.h"
#include "platform/result.h"
#include "platform/terminal/session_recording.h"
#include "platform/text_screen.h"
#include "platform/trace.h"

namespace einricht {

class TerminalConsole : public ModelConsole, public ChildTerminal, public DosChildConsole {
 public:
  explicit TerminalConsole(Trace& trace);
  ~TerminalConsole() override;  // restores the terminal, the last screen stays readable

  // Fails when standard input or output is no terminal, or one it cannot use. `notices`
  // (lines, each with its line end, in the locale's charset) stand on the terminal before the
  // first screen until a key is pressed or `notice_milliseconds` pass; the key is taken, but
  // for Ctrl-C, which stays for the program.
  Result<> Start(std::string_view notices = {}, int notice_milliseconds = 0);
  // Everything written to and read from the terminal from now on also goes to the recording,
  // which outlives the console.
  void RecordTo(SessionRecording* recording);

  bool KeyPressed() override;
  bool TakeCancel() override;

  void ReleaseTerminal() override;
  void ReclaimTerminal() override;
  void ShowChildOutput(std::string_view text) override;
  void RelayChildOutput(std::string_view bytes) override;

  // A DOS program's screen is shown in place of the setup's, live; the keys typed go to it.
  void BeginDosChild(std::string_view program) override;
  void EndDosChild() override;
  void AwaitChild(std::span<const int> fds, int timeout_ms, std::vector<ChildKey>& typed) override;
  KeyAnswer KeysForChild(std::vector<ChildKey>& keys) override;
  [[noreturn]] void EndForLackOfKeys() override;

 protected:
  std::uint8_t AwaitKey() override;
  void Pause(int milliseconds) override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A line for standard error, before the console starts, when the locale can show no German
// letters (neither UTF-8 nor Latin-1): it names the locale and suggests a UTF-8 one. Else empty.
std::string LocaleNotice();

}  // namespace einricht

// The console of headless runs: keys from a key script under the keyboard-buffer rule, waits on
// a virtual clock, screen dumps to the --screen file.
#pragma once

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/key_script.h"
#include "platform/text_screen.h"
#include "platform/trace.h"

namespace einricht {

struct HeadlessOptions {
  std::string screen_file;      // empty: no dumps
  bool screen_on_wait = false;  // also dump at the start of every wait
  bool real_time = false;       // waits really pass
};

class HeadlessConsole : public Console {
 public:
  HeadlessConsole(std::vector<ScriptKey> keys, HeadlessOptions options, Trace& trace);
  ~HeadlessConsole() override;

  void ClearScreen() override;
  void ClearToEndOfRow() override;
  void MoveCursor(int column, int row) override;
  int CursorColumn() const override;
  int CursorRow() const override;
  void SetTextColour(int colour) override;
  void SetBackground(int colour) override;
  void LowVideo() override;
  void HighVideo() override;
  void NormalVideo() override;
  void SetWindow(int left, int top, int right, int bottom) override;
  void Write(std::string_view cp437) override;
  void LineEnd() override;
  // When the script has no key left: writes the screen and ends the program with 65.
  std::uint8_t ReadKey() override;
  bool KeyPressed() override;
  void Wait(int milliseconds) override;
  void RestoreTextMode() override;
  std::uint8_t StartupAttribute() const override;
  TextScreen& Screen() override { return screen_; }

  // False when the screen file could not be opened for writing.
  bool ok() const { return options_.screen_file.empty() || screen_file_ != nullptr; }
  // Writes one dump of the screen to the screen file.
  void DumpScreen();
  // The dump at exit (main calls it): written unless the last dump already shows this screen.
  void DumpScreenAtExit();
  // The number of dumps written so far.
  int Dumps() const { return dumps_; }
  // The virtual clock in milliseconds.
  long long Now() const { return clock_; }

 private:
  TextScreen screen_;
  HeadlessOptions options_;
  Trace& trace_;
  std::FILE* screen_file_ = nullptr;
  int dumps_ = 0;
  long long clock_ = 0;
  std::deque<ScriptKey> script_;
  std::deque<std::uint8_t> buffer_;  // the keyboard buffer
  bool dump_pending_ = false;        // a <screen> waits for the next key wait
  std::string last_dump_;            // the body of the last dump

  void TakeScreenMarks();
  void TakeAheadKey();
};

// The screen as the --screen file shows one dump (without the dump's header line).
std::string ScreenText(const TextScreen& screen);

}  // namespace einricht

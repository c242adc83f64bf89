// A console that passes everything to another and keeps the screen and cursor of each wait, so a
// test sees what stood on the screen while the program paused.
#pragma once

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/text/cp437.h"
#include "platform/text_screen.h"

namespace einricht::testing {

// Records what was on the screen whenever the program paused. A test wraps its console in a
// WaitWatcher and gives the wrapper to the program; calls go on to the inner console, and each
// Pause first adds a WaitMoment to the list. Afterwards the test reads the moments in the order of
// the waits, by cell or by row of text.
struct WaitMoment {
  int milliseconds;
  bool cursor_visible;
  Page cells;

  const Cell& At(int column, int row) const {
    // Columns and rows count from 1 and the cells lie row by row, so column 3 of row 2 is at
    // kScreenColumns + 2. There is no range check here.
    return cells[(row - 1) * kScreenColumns + (column - 1)];
  }
  // The row as UTF-8, trailing blanks trimmed.
  std::string RowText(int row) const {
    std::string cp437;
    for (int column = 1; column <= kScreenColumns; ++column)
      cp437 += static_cast<char>(At(column, row).character);
    // On a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole string
    // is erased.
    cp437.erase(cp437.find_last_not_of(' ') + 1);
    return Cp437ToUtf8(cp437);
  }
};

class WaitWatcher : public Console {
 public:
  explicit WaitWatcher(Console& inner) : inner_(inner) {}
  void ClearScreen() override { inner_.ClearScreen(); }
  void ClearToEndOfRow() override { inner_.ClearToEndOfRow(); }
  void MoveCursor(int column, int row) override { inner_.MoveCursor(column, row); }
  int CursorColumn() const override { return inner_.CursorColumn(); }
  int CursorRow() const override { return inner_.CursorRow(); }
  void SetTextColour(int colour) override { inner_.SetTextColour(colour); }
  void SetBackground(int colour) override { inner_.SetBackground(colour); }
  void LowVideo() override { inner_.LowVideo(); }
  void HighVideo() override { inner_.HighVideo(); }
  void NormalVideo() override { inner_.NormalVideo(); }
  void SetWindow(int left, int top, int right, int bottom) override {
    inner_.SetWindow(left, top, right, bottom);
  }
  void Write(std::string_view cp437) override { inner_.Write(cp437); }
  void LineEnd() override { inner_.LineEnd(); }
  bool KeyPressed() override { return inner_.KeyPressed(); }
  bool TakeCancel() override { return inner_.TakeCancel(); }
  void RestoreTextMode() override { inner_.RestoreTextMode(); }
  std::uint8_t StartupAttribute() const override { return inner_.StartupAttribute(); }
  TextScreen& Screen() override { return inner_.Screen(); }

  std::vector<WaitMoment> moments;

 protected:
  std::uint8_t AwaitKey() override { return inner_.ReadKey(); }
  void Pause(int milliseconds) override {
    // The moment is taken before the wait is passed on, so it shows the screen as the pause
    // begins.
    moments.push_back({milliseconds, inner_.Screen().CursorVisible(), inner_.Screen().Cells()});
    inner_.Wait(milliseconds);
  }

 private:
  // Held by reference and not owned: the inner console must outlive the watcher.
  Console& inner_;
};

}  // namespace einricht::testing

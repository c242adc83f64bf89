// A DOS program's text screen, as its agent reports it, kept on display page 1 of the screen
// model in the program's own text mode (40 or 80 columns, 25 to 50 rows); a mode the model
// cannot hold is said in one line.
#pragma once

#include <span>
#include <string>

#include "platform/text_screen.h"

namespace einricht {

// What page 1 says while a DOS program shows graphics (code page 437).
inline constexpr char kGraphicsShown[] =
    "Das Programm zeigt eine Grafik, die hier nicht dargestellt werden kann.";
// ... and while it shows text in more columns or rows than the model holds.
std::string LargeTextShown(int columns, int rows);

class ScreenMirror {
 public:
  // Page 1 as the last program left it, as DOS keeps it (the agent sends what changed since);
  // the model's cursor shape is the program's while it runs.
  explicit ScreenMirror(TextScreen& screen);

  // A text mode (0 to 3 and 7) of the size the agent reads from the BIOS.
  void Mode(int mode, int columns, int rows);
  // Row and column counted from 0, as the agent sends them.
  void Cells(int row, int column, std::span<const Cell> cells);
  void Scroll(int rows);
  void Cursor(int column, int row, CursorShape shape);

 private:
  enum class Shown { kText, kGraphics, kLargeText };

  TextScreen& screen_;
  Shown shown_ = Shown::kText;
  int columns_, rows_;
};

}  // namespace einricht

// A DOS program's text screen, as its agent reports it, kept on display page 1 of the screen
// model: only an 80x25 text mode is mirrored, any other leaves the page blank.
#pragma once

#include <span>

#include "platform/text_screen.h"

namespace einricht {

// What page 1 says while a DOS program shows graphics (code page 437).
inline constexpr char kGraphicsShown[] =
    "Das Programm zeigt eine Grafik, die hier nicht dargestellt werden kann.";

class ScreenMirror {
 public:
  // Page 1 as the last program left it, as DOS keeps it (the agent sends what changed since);
  // the model's cursor shape is the program's while it runs.
  explicit ScreenMirror(TextScreen& screen);

  // A graphics mode (any but 0 to 3 and 7) shows one centred line saying so.
  void Mode(int mode, bool text_80x25);
  // Row and column counted from 0, as the agent sends them.
  void Cells(int row, int column, std::span<const Cell> cells);
  void Scroll(int rows);
  void Cursor(int column, int row, CursorShape shape);

 private:
  TextScreen& screen_;
  bool text_ = true;
  bool graphics_ = false;
};

}  // namespace einricht

// The mirror of a DOS program's text screen on page 1 of the screen model.
#include "platform/host/engine/screen_mirror.h"

namespace einricht {

ScreenMirror::ScreenMirror(TextScreen& screen) : screen_(screen) {}

void ScreenMirror::Mode(bool text_80x25) {
  if (text_80x25 == text_) return;
  text_ = text_80x25;
  // Leaving the text modes blanks the page; coming back, the agent sends every row again.
  screen_.ClearChildPage();
  if (!text_) screen_.SetChildCursor(1, 1, false);
}

void ScreenMirror::Cells(int row, int column, std::span<const Cell> cells) {
  if (text_) screen_.PutChildCells(column + 1, row + 1, cells);
}

void ScreenMirror::Scroll(int rows) {
  if (text_) screen_.ScrollChildPage(rows);
}

void ScreenMirror::Cursor(int column, int row, CursorShape shape) {
  if (!text_) return;
  screen_.SetShape(shape);
  screen_.SetChildCursor(column + 1, row + 1, true);
}

}  // namespace einricht

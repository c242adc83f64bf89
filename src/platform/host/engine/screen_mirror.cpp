// The mirror of a DOS program's text screen on page 1 of the screen model.
#include "platform/host/engine/screen_mirror.h"

#include <string_view>
#include <vector>

namespace einricht {

ScreenMirror::ScreenMirror(TextScreen& screen) : screen_(screen) {}

void ScreenMirror::Mode(int mode, bool text_80x25) {
  const bool graphics = mode > 3 && mode != 7;
  if (text_80x25 == text_ && graphics == graphics_) return;
  text_ = text_80x25;
  graphics_ = graphics;
  // Leaving the mirrored modes blanks the page; coming back, the agent sends every row again.
  screen_.ClearChildPage();
  if (text_) return;
  screen_.SetChildCursor(1, 1, false);
  if (!graphics_) return;
  const std::string_view line = kGraphicsShown;
  std::vector<Cell> cells;
  for (char c : line) cells.push_back(Cell{static_cast<std::uint8_t>(c), 0x07});
  screen_.PutChildCells(static_cast<int>((kScreenColumns - line.size()) / 2) + 1,
                        (kScreenRows + 1) / 2, cells);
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

// The mirror of a DOS program's text screen on page 1 of the screen model.
#include "platform/host/engine/screen_mirror.h"

#include <string>
#include <vector>

namespace einricht {

std::string LargeTextShown(int columns, int rows) {
  return "Das Programm zeigt Text (" + std::to_string(columns) + "x" + std::to_string(rows) +
         "), der hier nicht dargestellt werden kann.";
}

ScreenMirror::ScreenMirror(TextScreen& screen)
    : screen_(screen), columns_(screen.ChildColumns()), rows_(screen.ChildRows()) {}

void ScreenMirror::Mode(int mode, int columns, int rows) {
  const bool text = mode <= 3 || mode == 7;
  const bool held = columns >= 1 && columns <= kScreenColumns && rows >= 1 && rows <= kMostRows;
  const Shown shown = !text ? Shown::kGraphics : held ? Shown::kText : Shown::kLargeText;
  if (shown == shown_ && (shown == Shown::kGraphics || (columns == columns_ && rows == rows_)))
    return;
  shown_ = shown;
  columns_ = columns;
  rows_ = rows;
  // A new mode blanks the page; in text, the agent sends every row again.
  if (shown_ == Shown::kText) {
    screen_.SetChildSize(columns, rows);
    return;
  }
  screen_.SetChildSize(kScreenColumns, kScreenRows);
  screen_.SetChildCursor(1, 1, false);
  const std::string line =
      shown_ == Shown::kGraphics ? kGraphicsShown : LargeTextShown(columns, rows);
  std::vector<Cell> cells;
  for (char c : line) cells.push_back(Cell{static_cast<std::uint8_t>(c), 0x07});
  screen_.PutChildCells(static_cast<int>((kScreenColumns - line.size()) / 2) + 1,
                        (kScreenRows + 1) / 2, cells);
}

void ScreenMirror::Cells(int row, int column, std::span<const Cell> cells) {
  if (shown_ == Shown::kText) screen_.PutChildCells(column + 1, row + 1, cells);
}

void ScreenMirror::Scroll(int rows) {
  if (shown_ == Shown::kText) screen_.ScrollChildPage(rows);
}

void ScreenMirror::Cursor(int column, int row, CursorShape shape) {
  if (shown_ != Shown::kText) return;
  screen_.SetShape(shape);
  screen_.SetChildCursor(column + 1, row + 1, true);
}

}  // namespace einricht

// What the terminal draws of the page on show: a page of 40 columns with each cell twice as
// wide, and a page of more rows than the terminal has in a window of the rows that hold the
// cursor, under a line that says which rows these are.
#pragma once

#include <string>
#include <string_view>

#include "platform/text_screen.h"

namespace einricht {

// A page, or the picture drawn of it: rows of kScreenColumns cells, of which the first
// `columns` are its own.
struct ScreenView {
  TallPage cells{};
  int columns = kScreenColumns, rows = kScreenRows;
  int column = 1, row = 1;  // the cursor
  bool cursor_visible = true;
};

// The page on show, as much of it as there is.
void TakeView(const TextScreen& screen, ScreenView& view);

// `row` (kScreenColumns cells) := a line the terminal puts over the page: `text` (code page
// 437), cut at the row's end, blanks after it, black on grey as the status lines.
void OverlayLine(Cell* row, std::string_view text);

// The line over a window of the rows `first` to `last` of `rows` (code page 437).
std::string WindowLine(int first, int last, int rows);

// `picture` := what a terminal of `terminal_rows` (at least kScreenRows) shows of `view`, 80
// columns wide. `top` is the window's first row, kept from one picture to the next so that the
// window moves only when the cursor leaves it.
void ComposePicture(const ScreenView& view, int terminal_rows, int& top, ScreenView& picture);

}  // namespace einricht

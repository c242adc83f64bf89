// The picture of the page on show that the terminal draws.
#include "platform/terminal/terminal_picture.h"

#include <algorithm>

namespace einricht {
namespace {

// The right half of a cell drawn twice as wide: lines and shades go on through it, anything
// else is followed by a blank in its colours.
Cell RightHalf(Cell cell) {
  constexpr std::uint8_t kSingle = 0xC4, kDouble = 0xCD, kFull = 0xDB;
  const std::uint8_t c = cell.character;
  // Box characters with a single arm to the right, so a doubled corner stays joined to its
  // neighbour: 0xDA becomes 0xDA 0xC4. A mixed one such as 0xC7 (double upright, single arm)
  // belongs here by its arm.
  static constexpr std::uint8_t kSingleRight[] = {0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC7,
                                                  0xD0, 0xD2, 0xD3, 0xD6, 0xD7, 0xDA};
  static constexpr std::uint8_t kDoubleRight[] = {0xC6, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD,
                                                  0xCE, 0xCF, 0xD1, 0xD4, 0xD5, 0xD8};
  if (std::find(std::begin(kSingleRight), std::end(kSingleRight), c) != std::end(kSingleRight)) {
    cell.character = kSingle;
  } else if (std::find(std::begin(kDoubleRight), std::end(kDoubleRight), c) !=
             std::end(kDoubleRight)) {
    cell.character = kDouble;
  } else if (c == 0xDD) {  // the left half block: all of the left cell, none of the right
    cell.character = ' ';
  } else if (c == 0xDE) {
    cell.character = kFull;
  } else if (!((c >= 0xB0 && c <= 0xB2) || (c >= 0xDB && c <= 0xDF))) {
    // Shades, the full block and the upper and lower half blocks skip this, since both their
    // halves look alike.
    cell.character = ' ';
  }
  return cell;
}

// The counterpart of RightHalf: between them a half block becomes one full cell and one blank.
Cell LeftHalf(Cell cell) {
  if (cell.character == 0xDD) cell.character = 0xDB;
  if (cell.character == 0xDE) cell.character = ' ';
  return cell;
}

}  // namespace

void TakeView(const TextScreen& screen, ScreenView& view) {
  const std::span<const Cell> cells = screen.ShownCells();
  // Cells of `view` past the page's end keep what an earlier call left there; `rows` says how far
  // they count.
  std::copy(cells.begin(), cells.end(), view.cells.begin());
  view.columns = screen.ShownColumns();
  view.rows = screen.ShownRows();
  view.column = screen.ShownCursorColumn();
  view.row = screen.ShownCursorRow();
  view.cursor_visible = screen.ShownCursorVisible();
}

void OverlayLine(Cell* row, std::string_view text) {
  constexpr std::uint8_t kBlackOnGrey = 0x70;
  for (int column = 0; column < kScreenColumns; ++column) {
    row[column] = Cell{static_cast<std::size_t>(column) < text.size()
                           ? static_cast<std::uint8_t>(text[column])
                           : std::uint8_t{' '},
                       kBlackOnGrey};
  }
}

std::string WindowLine(int first, int last, int rows) {
  return "Zeilen " + std::to_string(first) + " bis " + std::to_string(last) + " von " +
         std::to_string(rows) + " (ein Terminal mit " + std::to_string(rows) +
         " Zeilen zeigt alle)";
}

// `view` and `picture` must be two objects, because doubling writes two cells for each one it
// reads.
void ComposePicture(const ScreenView& view, int terminal_rows, int& top, ScreenView& picture) {
  const bool doubled = view.columns * 2 <= kScreenColumns;
  const bool window = view.rows > terminal_rows;
  // The line over the window takes one terminal row: 50 rows on a terminal of 25 leave 24 shown.
  const int shown = window ? terminal_rows - 1 : view.rows;
  if (!window) {
    top = 1;
  } else {
    if (view.row < top) top = view.row;
    // The smallest move that brings the cursor back into view: with 24 rows shown and `top` 1, a
    // cursor on row 30 gives 7, so rows 7 to 30.
    if (view.row >= top + shown) top = view.row - shown + 1;
    // Corrects a `top` kept from another page or terminal size; with 24 of 50 rows shown it ends
    // at 27.
    top = std::clamp(top, 1, view.rows - shown + 1);
  }
  picture.columns = kScreenColumns;
  picture.rows = window ? terminal_rows : view.rows;
  // The window holds the cursor's row.
  picture.cursor_visible = view.cursor_visible;
  // The left cell of the pair: column 40 becomes 79.
  picture.column = doubled ? 2 * view.column - 1 : view.column;
  picture.row = view.row - top + 1 + (window ? 1 : 0);
  Cell* out = picture.cells.data();
  if (window) {
    OverlayLine(out, " " + WindowLine(top, top + shown - 1, view.rows));
    out += kScreenColumns;
  }
  for (int row = top; row < top + shown; ++row, out += kScreenColumns) {
    // Rows lie kScreenColumns cells apart even when the page has 40 columns.
    const Cell* in = &view.cells[static_cast<std::size_t>(row - 1) * kScreenColumns];
    if (!doubled) {
      std::copy_n(in, kScreenColumns, out);
      continue;
    }
    for (int column = 0; column < view.columns; ++column) {
      out[2 * column] = LeftHalf(in[column]);
      out[2 * column + 1] = RightHalf(in[column]);
    }
    // Empty for 40 columns; a narrower page gets blanks here, so nothing of an earlier picture
    // shows through.
    std::fill(out + 2 * view.columns, out + kScreenColumns, Cell{' ', 0x07});
  }
}

}  // namespace einricht

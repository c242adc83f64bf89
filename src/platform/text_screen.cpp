// The 80x25 screen model shared by the consoles.
#include "platform/text_screen.h"

#include <algorithm>

namespace einricht {
namespace {

constexpr std::uint8_t kIntensity = 0x08;
constexpr std::uint8_t kBell = 7, kBackspace = 8, kLineFeed = 10, kCarriageReturn = 13;

// Columns and rows count from 1, so (80, 25) is cell 1999. Nothing is checked here; callers must
// stay inside the page.
int IndexOf(int column, int row) {
  return (row - 1) * kScreenColumns + (column - 1);
}

}  // namespace

TextScreen::TextScreen(std::uint8_t startup_attribute)
    : startup_attribute_(startup_attribute), attribute_(startup_attribute) {
  for (Page& page : pages_) page.fill(Cell{' ', startup_attribute});
}

// Clears the window rather than the page, in the current attribute, and works on page 0 even while
// page 1 is selected.
void TextScreen::ClearScreen() {
  for (int row = window_top_; row <= window_bottom_; ++row)
    for (int column = window_left_; column <= window_right_; ++column)
      pages_[0][IndexOf(column, row)] = Cell{' ', attribute_};
  cursor_column_ = window_left_;
  cursor_row_ = window_top_;
  Changed();
}

void TextScreen::ClearToEndOfRow() {
  for (int column = cursor_column_; column <= window_right_; ++column)
    pages_[0][IndexOf(column, cursor_row_)] = Cell{' ', attribute_};
  Changed();
}

void TextScreen::MoveCursor(int column, int row) {
  // The arguments count from the window's corner, the stored cursor from the screen's: in a window
  // starting at column 10, row 5, a move to (3, 2) stores 12 and 6. A target outside the window
  // leaves the cursor where it was.
  int screen_column = window_left_ + column - 1;
  int screen_row = window_top_ + row - 1;
  if (column < 1 || row < 1 || screen_column > window_right_ || screen_row > window_bottom_) return;
  cursor_column_ = screen_column;
  cursor_row_ = screen_row;
  Changed();
}

int TextScreen::CursorColumn() const {
  return cursor_column_ - window_left_ + 1;
}
int TextScreen::CursorRow() const {
  return cursor_row_ - window_top_ + 1;
}

void TextScreen::SetTextColour(int colour) {
  // Keeps the background bits and clears bit 7: colour 14 on 0x1F gives 0x1E.
  attribute_ = static_cast<std::uint8_t>((attribute_ & 0x70) | (colour & 0x0F));
}

void TextScreen::SetBackground(int colour) {
  // A background has three bits, so colour 9 counts as 1; bit 7 ends up clear here too.
  attribute_ = static_cast<std::uint8_t>((attribute_ & 0x0F) | ((colour & 0x07) << 4));
}

void TextScreen::LowVideo() {
  attribute_ &= static_cast<std::uint8_t>(~kIntensity);
}
void TextScreen::HighVideo() {
  attribute_ |= kIntensity;
}
void TextScreen::NormalVideo() {
  attribute_ = startup_attribute_;
}

void TextScreen::SetWindow(int left, int top, int right, int bottom) {
  // A bad window is refused whole and the old one stays. The writing methods rely on these bounds
  // to keep their cell indexes inside the page.
  if (left < 1 || top < 1 || right > kScreenColumns || bottom > kScreenRows || left > right ||
      top > bottom)
    return;
  window_left_ = left;
  window_top_ = top;
  window_right_ = right;
  window_bottom_ = bottom;
  cursor_column_ = left;
  cursor_row_ = top;
  Changed();
}

void TextScreen::ScrollWindowUp() {
  Page& page = pages_[0];
  // Goes from the top down, so each row is read before it is overwritten. In a window of one row
  // nothing is copied and that row is just blanked.
  for (int row = window_top_; row < window_bottom_; ++row)
    for (int column = window_left_; column <= window_right_; ++column)
      page[IndexOf(column, row)] = page[IndexOf(column, row + 1)];
  for (int column = window_left_; column <= window_right_; ++column)
    page[IndexOf(column, window_bottom_)] = Cell{' ', attribute_};
}

// Does not call Changed itself; Write and LineEnd do so once, after their last character.
void TextScreen::PutCharacter(std::uint8_t character) {
  switch (character) {
    case kBell:
      if (bell_listener_) bell_listener_();
      return;
    case kCarriageReturn:
      cursor_column_ = window_left_;
      return;
    case kLineFeed:
      // A line feed keeps the column; the return to the left edge takes a carriage return.
      if (cursor_row_ < window_bottom_) {
        ++cursor_row_;
      } else {
        ScrollWindowUp();
      }
      return;
    case kBackspace:
      // Moves back without erasing, and stops at the window's left edge.
      if (cursor_column_ > window_left_) --cursor_column_;
      return;
    default:
      break;
  }
  pages_[0][IndexOf(cursor_column_, cursor_row_)] = Cell{character, attribute_};
  // As on DOS the cursor wraps as soon as the last column is written, not at the next character.
  if (++cursor_column_ > window_right_) {
    cursor_column_ = window_left_;
    // In the window's last row this scrolls at once: a character at (80, 25) of a full window
    // moves up to row 24 and leaves the cursor at (1, 25). The line feed returns from its own
    // case, so the call nests no deeper.
    PutCharacter(kLineFeed);
  }
}

void TextScreen::Write(std::string_view cp437) {
  // As unsigned char, bytes from 128 up keep their value as page characters.
  for (unsigned char character : cp437) PutCharacter(character);
  Changed();
}

void TextScreen::LineEnd() {
  PutCharacter(kCarriageReturn);
  PutCharacter(kLineFeed);
  Changed();
}

// Cells and cursor stay as they are. The cursor is stored in screen coordinates, so it remains
// valid in the full window, though CursorColumn and CursorRow may now answer differently.
void TextScreen::RestoreTextMode() {
  window_left_ = 1;
  window_top_ = 1;
  window_right_ = kScreenColumns;
  window_bottom_ = kScreenRows;
  attribute_ = startup_attribute_;
  active_page_ = 0;
  Changed();
}

void TextScreen::SelectPage(int page) {
  if (page != 0 && page != 1) return;
  // Text written meanwhile still goes to page 0; the selection does not redirect it.
  active_page_ = page;
  Changed();
}

const Cell& TextScreen::At(int column, int row, int page) const {
  return pages_[page][IndexOf(column, row)];
}

std::array<std::uint8_t, 4000> TextScreen::PageBytes() const {
  std::array<std::uint8_t, 4000> bytes{};
  for (std::size_t i = 0; i < pages_[0].size(); ++i) {
    // Character first, then attribute: the cell at (1, 1) fills bytes 0 and 1, the one at (80, 25)
    // bytes 3998 and 3999.
    bytes[2 * i] = pages_[0][i].character;
    bytes[2 * i + 1] = pages_[0][i].attribute;
  }
  return bytes;
}

// Replaces the cells alone; cursor, window and attribute are not part of the bytes.
void TextScreen::SetPageBytes(const std::array<std::uint8_t, 4000>& bytes) {
  for (std::size_t i = 0; i < pages_[0].size(); ++i)
    pages_[0][i] = Cell{bytes[2 * i], bytes[2 * i + 1]};
  Changed();
}

void TextScreen::ClearChildPage() {
  pages_[1].fill(Cell{' ', 0x07});
  child_column_ = 1;
  child_row_ = 1;
  child_cursor_visible_ = true;
  Changed();
}

void TextScreen::PutChildCells(int column, int row, std::span<const Cell> cells) {
  if (row < 1 || row > kScreenRows || column < 1 || column > kScreenColumns) return;
  const std::size_t room = static_cast<std::size_t>(kScreenColumns - column + 1);
  // Cells past the row's end are dropped, not wrapped: five cells at column 78 store three.
  const std::size_t count = cells.size() < room ? cells.size() : room;
  for (std::size_t i = 0; i < count; ++i) pages_[1][IndexOf(column, row) + i] = cells[i];
  Changed();
}

void TextScreen::ScrollChildPage(int rows) {
  if (rows < 1) return;
  Page& page = pages_[1];
  // Capped at the page's size: from 25 rows up nothing is copied and the whole page is blanked.
  // The child's cursor does not move along.
  const std::size_t moved =
      rows < kScreenRows ? static_cast<std::size_t>(rows) * kScreenColumns : page.size();
  std::copy(page.begin() + static_cast<std::ptrdiff_t>(moved), page.end(), page.begin());
  std::fill(page.end() - static_cast<std::ptrdiff_t>(moved), page.end(), Cell{' ', 0x07});
  Changed();
}

void TextScreen::SetChildCursor(int column, int row, bool visible) {
  const bool inside = column >= 1 && column <= kScreenColumns && row >= 1 && row <= kScreenRows;
  // A position off the page is stored as (1, 1) and hidden, so the stored cursor stays inside the
  // page.
  child_column_ = inside ? column : 1;
  child_row_ = inside ? row : 1;
  child_cursor_visible_ = visible && inside;
  Changed();
}

}  // namespace einricht

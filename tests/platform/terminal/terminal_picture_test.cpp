// The picture the terminal draws of a DOS program's page: every row where the terminal has them,
// else a window that follows the cursor under a line naming its rows; 40 columns twice as wide,
// lines and blocks going on through the right half of their cells.
#include "platform/terminal/terminal_picture.h"

#include <gtest/gtest.h>

#include <string>

namespace einricht {
namespace {

// A page of `rows` whose row N begins with N's digits.
ScreenView NumberedPage(int columns, int rows) {
  ScreenView view;
  view.columns = columns;
  view.rows = rows;
  for (int row = 1; row <= rows; ++row) {
    const std::string number = std::to_string(row);
    for (std::size_t i = 0; i < number.size(); ++i)
      view.cells[(row - 1) * kScreenColumns + i] = Cell{static_cast<std::uint8_t>(number[i]), 0x07};
  }
  return view;
}

std::string RowText(const ScreenView& picture, int row) {
  std::string text;
  for (int column = 0; column < kScreenColumns; ++column)
    text += static_cast<char>(picture.cells[(row - 1) * kScreenColumns + column].character);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST(TerminalPictureTest, APageOfMoreRowsThanTheTerminalShowsTheWindowThatHoldsTheCursor) {
  struct Move {
    int terminal_rows;
    int cursor_row;
    int first, last;  // the rows shown; 0: all of them, no line above
  };
  // One program's cursor in turn on a page of 50 rows: the window moves only as far as the
  // cursor leaves it; a terminal grown to 50 rows shows them all.
  const Move moves[] = {
      {25, 1, 1, 24},   {25, 24, 1, 24},  {25, 25, 2, 25},  {25, 41, 18, 41}, {25, 30, 18, 41},
      {25, 10, 10, 33}, {25, 50, 27, 50}, {30, 50, 22, 50}, {50, 50, 0, 0},   {25, 1, 1, 24},
  };
  ScreenView page = NumberedPage(80, 50);
  int top = 1;
  ScreenView picture;
  for (const Move& move : moves) {
    SCOPED_TRACE(std::to_string(move.terminal_rows) + " rows, cursor on " +
                 std::to_string(move.cursor_row));
    page.column = 7;
    page.row = move.cursor_row;
    ComposePicture(page, move.terminal_rows, top, picture);
    EXPECT_EQ(picture.column, 7);
    if (move.first == 0) {
      EXPECT_EQ(picture.rows, 50);
      EXPECT_EQ(RowText(picture, 1), "1");
      EXPECT_EQ(picture.row, move.cursor_row);
      continue;
    }
    EXPECT_EQ(picture.rows, move.terminal_rows);
    EXPECT_EQ(RowText(picture, 1), " " + WindowLine(move.first, move.last, 50));
    EXPECT_EQ(picture.cells[kScreenColumns - 1].attribute, 0x70);  // the whole line, as a bar
    EXPECT_EQ(RowText(picture, 2), std::to_string(move.first));
    EXPECT_EQ(RowText(picture, move.terminal_rows), std::to_string(move.last));
    EXPECT_EQ(picture.row, move.cursor_row - move.first + 2);
  }
  EXPECT_EQ(WindowLine(18, 41, 50),
            "Zeilen 18 bis 41 von 50 (ein Terminal mit 50 Zeilen zeigt alle)");
}

TEST(TerminalPictureTest, FortyColumnsAreDrawnTwiceAsWide) {
  struct Case {
    std::uint8_t character;
    std::uint8_t left, right;
  };
  const Case cases[] = {
      {'A', 'A', ' '},     // a letter, and a blank in its colours
      {0xC4, 0xC4, 0xC4},  // a line goes on
      {0xC9, 0xC9, 0xCD},  // a corner goes on to its right
      {0xBB, 0xBB, ' '},   // one that ends here does not
      {0xC7, 0xC7, 0xC4},  // a double upright with a single line to the right
      {0xDB, 0xDB, 0xDB},  // a block fills both halves
      {0xB1, 0xB1, 0xB1},  // so does a shade
      {0xDD, 0xDB, ' '},   // the left half block is the left cell
      {0xDE, ' ', 0xDB},   // the right half block the right one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.character));
    ScreenView page;
    page.columns = 40;
    page.rows = 25;
    page.cells[39] = Cell{c.character, 0x1E};
    page.column = 40;
    page.row = 1;
    int top = 1;
    ScreenView picture;
    ComposePicture(page, 25, top, picture);
    EXPECT_EQ(picture.rows, 25);
    EXPECT_EQ(picture.cells[78], (Cell{c.left, 0x1E}));
    EXPECT_EQ(picture.cells[79], (Cell{c.right, 0x1E}));
    EXPECT_EQ(picture.column, 79);  // on the left half of its cell
  }
}

}  // namespace
}  // namespace einricht

// A DOS program's screen mirrored on page 1: the setup's page stays as it was, the program's
// cursor shows only while page 1 is on show, each text mode keeps its own size, and a mode the
// model cannot hold (graphics, or text too large) is said in one line.
#include "platform/host/engine/screen_mirror.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace einricht {
namespace {

TEST(DosMirrorTest, TheProgramsScreenIsPageOneAndItsCursorShowsWithIt) {
  TextScreen screen;
  screen.Write("Setup");
  screen.SelectPage(1);
  ScreenMirror mirror(screen);
  const std::vector<Cell> cells = {{'D', 0x1F}, {'O', 0x1F}, {'S', 0x1F}};
  mirror.Cells(24, 77, cells);
  mirror.Cursor(10, 3, CursorShape{6, 7});
  EXPECT_EQ(screen.At(78, 25, 1), (Cell{'D', 0x1F}));
  EXPECT_EQ(screen.At(80, 25, 1), (Cell{'S', 0x1F}));
  EXPECT_EQ(screen.At(1, 1, 0).character, 'S');  // the setup's page untouched
  EXPECT_EQ(screen.ShownCursorColumn(), 11);
  EXPECT_EQ(screen.ShownCursorRow(), 4);
  EXPECT_TRUE(screen.ShownCursorVisible());
  // A cursor moved off the screen is hidden; so is one with a hiding shape.
  mirror.Cursor(0, 25, CursorShape{6, 7});
  EXPECT_FALSE(screen.ShownCursorVisible());
  mirror.Cursor(0, 0, CursorShape{0x20, 7});
  EXPECT_FALSE(screen.ShownCursorVisible());
  // Back on page 0, the setup's cursor shows where the setup left it.
  mirror.Cursor(0, 0, CursorShape{6, 7});
  screen.SelectPage(0);
  EXPECT_EQ(screen.ShownCursorColumn(), 6);
  EXPECT_TRUE(screen.ShownCursorVisible());
}

TEST(DosMirrorTest, EachTextModeIsMirroredInItsOwnSizeAndAnyOtherModeIsSaidInOneLine) {
  struct Case {
    int mode, columns, rows;
    int shown_columns, shown_rows;  // of page 1
    const char* said;               // on its middle row, or empty
  };
  const Case cases[] = {
      {3, 80, 50, 80, 50, ""},
      {3, 80, 28, 80, 28, ""},
      {1, 40, 25, 40, 25, ""},
      {0x13, 40, 25, 80, 25,
       "    Das Programm zeigt eine Grafik, die hier nicht dargestellt werden kann."},
      {3, 132, 43, 80, 25,
       "   Das Programm zeigt Text (132x43), der hier nicht dargestellt werden kann."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode * 10000 + c.columns * 100 + c.rows);
    TextScreen screen;
    screen.SelectPage(1);
    ScreenMirror mirror(screen);
    const std::vector<Cell> cells = {{'X', 0x4F}, {'Y', 0x4F}};
    mirror.Cells(0, 0, cells);
    mirror.Mode(c.mode, c.columns, c.rows);
    EXPECT_EQ(screen.ShownColumns(), c.shown_columns);
    EXPECT_EQ(screen.ShownRows(), c.shown_rows);
    std::string middle;
    for (int column = 1; column <= kScreenColumns; ++column)
      middle += static_cast<char>(screen.At(column, 13, 1).character);
    middle.erase(middle.find_last_not_of(' ') + 1);
    EXPECT_EQ(middle, c.said);
    // What the last mode showed is gone; in a text mode the agent sends every row again, and
    // what lies beyond the mode's last column or row is cut.
    EXPECT_EQ(screen.At(1, 1, 1), (Cell{' ', 0x07}));
    const bool text = *c.said == '\0';
    mirror.Cells(c.rows - 1, c.columns - 1, cells);
    mirror.Cells(c.rows, 0, cells);
    if (text) {
      EXPECT_EQ(screen.At(c.columns, c.rows, 1), (Cell{'X', 0x4F}));
      if (c.columns < kScreenColumns) {
        EXPECT_EQ(screen.At(c.columns + 1, c.rows, 1).character, ' ');
      }
      if (c.rows < kMostRows) {
        EXPECT_EQ(screen.At(1, c.rows + 1, 1).character, ' ');
      }
    }
    mirror.Cursor(c.columns - 1, c.rows - 1, CursorShape{6, 7});
    EXPECT_EQ(screen.ShownCursorVisible(), text);
    if (text) {
      EXPECT_EQ(screen.ShownCursorRow(), c.rows);
    }
    // The same mode again changes nothing; back in 80x25 text the page is blank.
    mirror.Mode(c.mode, c.columns, c.rows);
    EXPECT_EQ(screen.ShownRows(), c.shown_rows);
    mirror.Mode(3, 80, 25);
    EXPECT_EQ(screen.ShownRows(), kScreenRows);
    EXPECT_EQ(screen.At(20, 13, 1), (Cell{' ', 0x07}));
    mirror.Cells(0, 0, cells);
    EXPECT_EQ(screen.At(1, 1, 1), (Cell{'X', 0x4F}));
  }
}

TEST(DosMirrorTest, TheNextProgramFindsTheModeAndThePageTheLastOneLeft) {
  TextScreen screen;
  screen.SelectPage(1);
  ScreenMirror(screen).Mode(3, 80, 50);
  ScreenMirror first(screen);
  const std::vector<Cell> cells = {{'Z', 0x07}};
  first.Cells(49, 0, cells);
  // The agent tells the mode again (a new machine's agent does): the page stays.
  ScreenMirror next(screen);
  next.Mode(3, 80, 50);
  EXPECT_EQ(screen.At(1, 50, 1).character, 'Z');
  next.Scroll(49);
  EXPECT_EQ(screen.At(1, 1, 1).character, 'Z');
  EXPECT_EQ(screen.At(1, 50, 1).character, ' ');
}

}  // namespace
}  // namespace einricht

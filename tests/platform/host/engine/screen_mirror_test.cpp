// A DOS program's screen mirrored on page 1: the setup's page stays as it was, the program's
// cursor shows only while page 1 is on show, and a mode that is no 80x25 text leaves it blank
// or, in graphics, says so in one line.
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

TEST(DosMirrorTest, AModeThatIsNotMirroredLeavesThePageBlankOrSaysItShowsGraphics) {
  struct Case {
    int mode;
    const char* shown;  // on the middle row
  };
  const Case cases[] = {
      {3, ""},  // 80x50, say: a text mode of another size
      {0x13, "    Das Programm zeigt eine Grafik, die hier nicht dargestellt werden kann."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    TextScreen screen;
    screen.SelectPage(1);
    ScreenMirror mirror(screen);
    const std::vector<Cell> cells = {{'X', 0x4F}};
    mirror.Cells(0, 0, cells);
    mirror.Mode(c.mode, false);
    std::string middle;
    for (int column = 1; column <= kScreenColumns; ++column)
      middle += static_cast<char>(screen.At(column, 13, 1).character);
    middle.erase(middle.find_last_not_of(' ') + 1);
    EXPECT_EQ(middle, c.shown);
    EXPECT_EQ(screen.At(1, 1, 1), (Cell{' ', 0x07}));
    mirror.Cells(0, 0, cells);
    EXPECT_EQ(screen.At(1, 1, 1), (Cell{' ', 0x07}));
    EXPECT_FALSE(screen.ShownCursorVisible());
    // Back in text, the agent sends every row again.
    mirror.Mode(3, true);
    EXPECT_EQ(screen.At(20, 13, 1), (Cell{' ', 0x07}));
    mirror.Cells(0, 0, cells);
    EXPECT_EQ(screen.At(1, 1, 1), (Cell{'X', 0x4F}));
  }
}

}  // namespace
}  // namespace einricht

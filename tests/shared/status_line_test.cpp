// The status line: yellow on row 24, the cursor put back, white on the start-up background after.
#include "shared/status_line.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text/cp437.h"
#include "support/test_world.h"

namespace einricht {
namespace {

using testing::TestWorld;

// Checks that a status message appears in row 24 without disturbing the caller's cursor, and what
// a second, an overlong and a cleared message leave behind. Text written afterwards is white on
// the start-up background, not in the colours set before the call.
TEST(StatusLineTest, ShowsYellowMessageAndPutsCursorBack) {
  TestWorld world;
  Console& console = *platform.console;
  console.SetBackground(kBlue);
  console.SetTextColour(kGreen);
  console.MoveCursor(5, 7);

  ShowStatus(Text("Bitte warten"));

  EXPECT_EQ(world.RowText(24), "Bitte warten");
  EXPECT_EQ(world.Foreground(1, 24), kYellow);
  EXPECT_EQ(world.Background(1, 24), kBlue);  // the background in force
  EXPECT_EQ(console.CursorColumn(), 5);
  EXPECT_EQ(console.CursorRow(), 7);
  console.Write("x");
  EXPECT_EQ(world.Foreground(5, 7), kWhite);
  // The high four bits of an attribute byte are the background colour.
  EXPECT_EQ(world.Background(5, 7), console.StartupAttribute() >> 4);
}

TEST(StatusLineTest, NewMessageBlanksTheOldOne) {
  TestWorld world;
  // A full row of 80 characters would show behind "Kurz" if the old message were not blanked
  // first.
  ShowStatus(std::string(80, 'A'));
  ShowStatus(Text("Kurz"));
  EXPECT_EQ(world.RowText(24), "Kurz");
}

TEST(StatusLineTest, LongMessageGoesOnInRow25AndClearStatusBlanksRow24Only) {
  TestWorld world;
  ShowStatus(std::string(80, 'A') + "Rest");
  EXPECT_EQ(world.RowText(24), std::string(80, 'A'));
  EXPECT_EQ(world.RowText(25), "Rest");

  ClearStatus();
  EXPECT_EQ(world.RowText(24), "");
  EXPECT_EQ(world.RowText(25), "Rest");
  EXPECT_EQ(platform.console->CursorColumn(), 1);
  EXPECT_EQ(platform.console->CursorRow(), 24);
}

}  // namespace
}  // namespace einricht

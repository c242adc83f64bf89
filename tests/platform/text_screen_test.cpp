// The screen model against the console operations the dialogs rely on.
#include "platform/text_screen.h"

#include <gtest/gtest.h>

#include "platform/console.h"

#include <string>

namespace einricht {
namespace {

// Columns count from 1 and both ends are included. Nothing is trimmed, so an expected string must
// spell out its trailing blanks. The page argument of At is left at its default, which the page
// test relies on to read back what the program wrote.
std::string RowOf(const TextScreen& screen, int row, int from = 1, int to = kScreenColumns) {
  std::string text;
  for (int column = from; column <= to; ++column)
    text += static_cast<char>(screen.At(column, row).character);
  return text;
}

// Two characters starting at column 79 fill columns 79 and 80. No wrap is left pending until a
// third character, so the cursor must already report column 1 of row 2.
TEST(TextScreenTest, WritePastTheRightEdgeWrapsAtOnce) {
  TextScreen screen;
  screen.MoveCursor(79, 1);
  screen.Write("ab");
  EXPECT_EQ(screen.At(79, 1).character, 'a');
  EXPECT_EQ(screen.At(80, 1).character, 'b');
  // The cursor is already on the next row after the last column was written.
  EXPECT_EQ(screen.CursorColumn(), 1);
  EXPECT_EQ(screen.CursorRow(), 2);
}

TEST(TextScreenTest, LineEndOnTheBottomRowScrollsOnlyTheWindow) {
  TextScreen screen;
  screen.MoveCursor(1, 1);
  screen.Write("outside");
  // From here on MoveCursor counts from the window's corner: (1, row) is screen column 2, screen
  // row 16 + row. The six rows of the window are screen rows 17 to 22.
  screen.SetWindow(2, 17, 79, 22);
  for (int row = 1; row <= 6; ++row) {
    screen.MoveCursor(1, row);
    // Each row gets its own digit, so the checks can tell a scroll by one row from any other: '1'
    // is lost, '2' arrives at screen row 17, '6' at 21, and row 22 comes in blank.
    screen.Write(std::string(1, static_cast<char>('0' + row)));
  }
  screen.LineEnd();
  EXPECT_EQ(screen.At(2, 17).character, '2');
  EXPECT_EQ(screen.At(2, 21).character, '6');
  EXPECT_EQ(screen.At(2, 22).character, ' ');
  EXPECT_EQ(screen.CursorRow(), 6);
  EXPECT_EQ(RowOf(screen, 1, 1, 7), "outside");
}

TEST(TextScreenTest, ClearingStaysInsideTheWindowInTheCurrentBackground) {
  TextScreen screen;
  screen.SetBackground(kBlue);
  screen.SetTextColour(kYellow);
  screen.SetWindow(2, 17, 79, 22);
  screen.ClearScreen();
  // Background 1 in the high four bits and colour 14 in the low four give 0x1E. Column 1 and
  // column 80 lie just outside the window and keep 0x07.
  EXPECT_EQ(screen.At(2, 17).attribute, 0x1E);
  EXPECT_EQ(screen.At(79, 22).attribute, 0x1E);
  EXPECT_EQ(screen.At(1, 17).attribute, 0x07);
  EXPECT_EQ(screen.At(80, 22).attribute, 0x07);
  EXPECT_EQ(screen.ScreenCursorColumn(), 2);
  EXPECT_EQ(screen.ScreenCursorRow(), 17);

  screen.SetWindow(1, 1, 80, 25);
  screen.MoveCursor(1, 5);
  screen.Write("keep this");
  // A window of one row and 40 columns. Clearing from its column 5 wipes "this" in columns 6 to 9
  // and leaves "keep" alone, and the cursor stays where it was.
  screen.SetWindow(1, 5, 40, 5);
  screen.MoveCursor(5, 1);
  screen.SetBackground(kBlack);
  screen.ClearToEndOfRow();
  EXPECT_EQ(RowOf(screen, 5, 1, 9), "keep     ");
  EXPECT_EQ(screen.CursorColumn(), 5);
}

TEST(TextScreenTest, AttributeOperations) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*apply)(TextScreen&);
    std::uint8_t expected;
  };
  const Case cases[] = {
      {"background modulo 8", [](TextScreen& s) { s.SetBackground(15); }, 0x7F},
      {"text colour keeps background",
       [](TextScreen& s) {
         s.SetBackground(kBlue);
         s.SetTextColour(kYellow);
       },
       0x1E},
      {"low video of white", [](TextScreen& s) { s.LowVideo(); }, 0x07},
      {"low video of yellow",
       [](TextScreen& s) {
         s.SetTextColour(kYellow);
         s.LowVideo();
       },
       0x06},
      {"high video",
       [](TextScreen& s) {
         s.SetTextColour(kLightGrey);
         s.HighVideo();
       },
       0x0F},
      {"normal video",
       [](TextScreen& s) {
         s.SetBackground(kGreen);
         s.NormalVideo();
       },
       0x07},
  };
  for (const Case& c : cases) {
    TextScreen screen(0x07);
    // Each case starts from 0x0F, so low video has an intensity bit to clear: 0x0F becomes 0x07,
    // and yellow 0x0E becomes 0x06. The high video case sets light grey first because white
    // already has that bit. Background 15 is taken as 15 mod 8 = 7, giving 0x7F.
    screen.SetTextColour(kWhite);
    c.apply(screen);
    EXPECT_EQ(screen.Attribute(), c.expected) << c.name;
  }
}

TEST(TextScreenTest, BellSoundsInsteadOfPrinting) {
  TextScreen screen;
  int bells = 0;
  screen.OnBell([&] { ++bells; });
  // The bell character takes no cell and does not move the cursor, so 'b' lands directly behind
  // 'a' in column 2.
  screen.Write("a\ab");
  EXPECT_EQ(bells, 1);
  EXPECT_EQ(RowOf(screen, 1, 1, 3), "ab ");
}

TEST(TextScreenTest, PagesAndScreenMemory) {
  TextScreen screen;
  screen.Write("X");
  screen.SelectPage(1);
  EXPECT_EQ(screen.ActivePage(), 1);
  screen.Write("Y");  // the program writes to its own page, whatever is on show
  EXPECT_EQ(screen.At(2, 1, 0).character, 'Y');
  EXPECT_EQ(screen.At(1, 1, 1).character, ' ');
  // A page number that is not available is ignored, and page 1 stays on show.
  screen.SelectPage(7);
  EXPECT_EQ(screen.ActivePage(), 1);

  // The bytes alternate between character and attribute, starting at the top left cell. The copy
  // has to outlast ClearScreen, since it is what brings "XY" back.
  auto saved = screen.PageBytes();
  EXPECT_EQ(saved[0], 'X');
  EXPECT_EQ(saved[1], 0x07);
  screen.ClearScreen();
  screen.SetPageBytes(saved);
  EXPECT_EQ(RowOf(screen, 1, 1, 2), "XY");
}

TEST(TextScreenTest, MovesOutsideTheWindowAreIgnored) {
  TextScreen screen;
  screen.SetWindow(10, 10, 20, 12);
  screen.MoveCursor(3, 2);
  // The window is 11 columns wide, so column 12 is outside. The move is dropped as a whole, not
  // clamped: the cursor stays at (3, 2), which is screen column 10 + 2 = 12 and row 10 + 1 = 11.
  screen.MoveCursor(12, 1);
  EXPECT_EQ(screen.ScreenCursorColumn(), 12);
  EXPECT_EQ(screen.ScreenCursorRow(), 11);
  screen.SetWindow(0, 1, 90, 25);  // invalid: ignored
  EXPECT_EQ(screen.CursorColumn(), 3);
}

}  // namespace
}  // namespace einricht

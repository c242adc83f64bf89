// Positioned and centred writes, and the keyboard flush under the keyboard-buffer rule.
#include "shared/console_writes.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_world.h"

namespace einricht {
namespace {

using testing::TestWorld;
using testing::WorldOptions;

// Writes text through the console helpers and reads it back from the test screen, then feeds
// scripted keys to FlushKeyboard. For centring, "Auswahl" has 7 characters, half rounded down is
// 3, and 40 - 3 gives column 37. The flush tests read one key first, so that a defined remainder
// is waiting when the flush comes.
TEST(ConsoleWritesTest, CentredTextStartsAtColumn40LessHalfItsLengthRoundedDown) {
  struct Case {
    const char* text;
    int column;
  };
  const Case cases[] = {
      {"Auswahl", 37},
      {"F1        Installation eines weiteren Druckers", 17},
      {"ab", 39},
      {"x", 40},
  };
  for (const Case& c : cases) {
    TestWorld world;
    WriteCentred(8, c.text);
    const std::string expected = std::string(c.column - 1, ' ') + c.text;
    EXPECT_EQ(world.RowText(8), expected) << c.text;
  }
}

TEST(ConsoleWritesTest, WritesAtPositionAndLineEndsToColumnOne) {
  TestWorld world;
  WriteAt(10, 3, "abc");
  // Column 80 is the last one: 9 blanks, 3 letters and 67 blanks make 79 characters before it.
  WriteCharacterAt(80, 3, 0xDB);
  EXPECT_EQ(world.RowText(3), std::string(9, ' ') + "abc" + std::string(67, ' ') + "█");

  platform.console->MoveCursor(5, 6);
  WriteLine("Zeile");
  EXPECT_EQ(world.RowText(6), "    Zeile");
  EXPECT_EQ(platform.console->CursorColumn(), 1);
  EXPECT_EQ(platform.console->CursorRow(), 7);
}

TEST(ConsoleWritesTest, FlushDropsTheRestOfAnExtendedKey) {
  TestWorld world(WorldOptions{.keys = "<F1> \"x\""});
  // The first read of F1 gives 0 and leaves its scan code waiting. The flush must remove that code
  // but not the x, which is typed later.
  EXPECT_EQ(platform.console->ReadKey(), 0);
  FlushKeyboard();
  EXPECT_EQ(platform.console->ReadKey(), 'x');
}

TEST(ConsoleWritesTest, FlushDropsKeysTypedAhead) {
  TestWorld world(WorldOptions{.keys = "\"a\" <ahead> \"b\" \"c\""});
  EXPECT_EQ(platform.console->ReadKey(), 'a');
  // Here b is already waiting and is dropped, while c arrives after the flush and survives.
  FlushKeyboard();
  EXPECT_EQ(platform.console->ReadKey(), 'c');
}

}  // namespace
}  // namespace einricht

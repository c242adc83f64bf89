// The BIOS services over the screen model.
#include "platform/host/host_bios.h"

#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/text_screen.h"

namespace einricht {
namespace {

// Bit 0 says that there are diskette drives, and bits 6-7 hold their number less one, so a second
// drive adds 0x40: 0x21 becomes 0x61. Bits 4-5 are 2 for colour and 3 for monochrome, which turns
// 0x21 into 0x31.
TEST(HostBiosTest, EquipmentListReportsDrivesAndDisplay) {
  struct Case {
    const char* name;
    int drives;
    bool monochrome;
    std::uint16_t expected;
  };
  const Case kCases[] = {
      {"one drive, colour", 1, false, 0x0021},
      {"two drives, colour", 2, false, 0x0061},
      {"one drive, monochrome", 1, true, 0x0031},
      {"two drives, monochrome", 2, true, 0x0071},
  };
  for (const Case& c : kCases) {
    TextScreen screen;
    HostBios bios(screen, c.drives, c.monochrome);
    std::uint16_t list = bios.EquipmentList();
    EXPECT_EQ(list, c.expected) << c.name;
    // As the program reads it: drives from bits 6-7, monochrome when bits 4-5 are 3.
    EXPECT_EQ(((list >> 6) & 3) + 1, c.drives) << c.name;
    EXPECT_EQ(((list >> 4) & 3) == 3, c.monochrome) << c.name;
  }
}

TEST(HostBiosTest, CursorShapeAndPageAreTheScreenModels) {
  TextScreen screen;
  HostBios bios(screen, 1, false);
  EXPECT_EQ(bios.ReadCursorShape(), (CursorShape{6, 7}));
  // Bit 5 of the start line (0x20, set in 0x61) switches the cursor off. The shape must still read
  // back exactly as it was set, so that a program can save and restore it.
  bios.SetCursorShape({0x61, 0});
  EXPECT_FALSE(screen.CursorVisible());
  EXPECT_EQ(bios.ReadCursorShape(), (CursorShape{0x61, 0}));
  bios.SelectDisplayPage(1);
  EXPECT_EQ(screen.ActivePage(), 1);
  bios.SelectDisplayPage(0);
  EXPECT_EQ(screen.ActivePage(), 0);
}

TEST(HostBiosTest, ScreenMemorySavesAndRestoresPageZero) {
  TextScreen screen;
  HostBios bios(screen, 1, false);
  screen.SetTextColour(kYellow);
  screen.SetBackground(kBlue);
  screen.MoveCursor(79, 25);
  screen.Write("X");
  auto saved = bios.ReadScreenMemory();
  // Two bytes a cell, character then attribute: column 79 of row 25 is at (24 * 80 + 78) * 2 =
  // 3996. The attribute 0x1E is blue (1) in the high half and yellow (14) in the low.
  EXPECT_EQ(saved[3996], 'X');
  EXPECT_EQ(saved[3997], 0x1E);
  EXPECT_EQ(saved[0], ' ');

  // Clearing first proves that the X seen afterwards comes from the saved memory.
  screen.ClearScreen();
  EXPECT_EQ(screen.At(79, 25).character, ' ');
  bios.WriteScreenMemory(saved);
  EXPECT_EQ(screen.At(79, 25), (Cell{'X', 0x1E}));
}

}  // namespace
}  // namespace einricht

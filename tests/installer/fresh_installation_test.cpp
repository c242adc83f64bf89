// The space estimate and the summary screen: rows, colours and the amount of each class.
#include "installer/fresh_installation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "installer/printer_selection.h"
#include "platform/text/cp437.h"
#include "support/test_world.h"

namespace einricht {
namespace {

using testing::TestWorld;

// Checks the size estimate in two stages: the base for a user count alone, then SummaryScreen,
// which draws the path, the user count and the chosen printer types and returns the base plus an
// amount for each printer class in the set. The screen tests build a fresh TestWorld, call
// SummaryScreen inside Run and then read text and colours back by row and column. SetOf only fills
// a set, so the order of its arguments does not matter and the expected screen order is listed
// separately.
PrinterSet SetOf(std::initializer_list<PrinterType> types) {
  PrinterSet set;
  for (PrinterType type : types) set.Add(type);
  return set;
}

// Each user adds 1468006 bytes to the 2539725 needed for none: two users give 5475737. 1461 users
// give 2147296491; one more would give 2148764497, which is past the int32 maximum of 2147483647,
// so the result stays at that maximum from there on.
TEST(RequiredBytesTest, BaseForUserCounts) {
  struct Case {
    std::uint16_t users;
    std::int32_t bytes;
  };
  const Case cases[] = {
      {0, 2539725},        {1, 4007731},
      {2, 5475737},        {1461, 2147296491},  // the largest count that still fits
      {1462, 2147483647},                       // capped instead of wrapping to a negative figure
      {32767, 2147483647}, {65535, 2147483647},
  };
  for (const Case& c : cases) EXPECT_EQ(RequiredBaseBytes(c.users), c.bytes) << c.users;
}

struct SummaryCase {
  const char* name;
  PrinterSet printers;
  std::vector<PrinterType> listed;  // in screen order from row 5
  std::int32_t bytes;               // for one user
};

// Above the one-user base of 4007731, a 9-pin type adds 276480 bytes, a 24-pin type 348160 and a
// laser type 465920, once per class. Types 5, 3 and 2 therefore add 348160 + 465920 and give
// 4821811, and all seven add 1090560.
TEST(SummaryScreenTest, RowsAndEstimate) {
  const SummaryCase cases[] = {
      {"one laser type", SetOf({7}), {7}, 4473651},
      {"one 9-pin type", SetOf({4}), {4}, 4284211},
      {"one 24-pin type", SetOf({2}), {2}, 4355891},
      {"two types of one class count once", SetOf({1, 4}), {1, 4}, 4284211},
      {"listing order, not number order", SetOf({5, 3, 2}), {2, 5, 3}, 4821811},
      {"all seven", SetOf({1, 2, 3, 4, 5, 6, 7}), {1, 4, 2, 5, 3, 6, 7}, 5098291},
  };
  for (const SummaryCase& c : cases) {
    TestWorld world;
    std::int32_t bytes = 0;
    world.console().SetTextColour(kWhite);
    ASSERT_FALSE(world.Run([&] {
      bytes = SummaryScreen("C:\\TALVEK\\", 1, c.printers, RequiredBaseBytes(1));
    })) << c.name;
    EXPECT_EQ(bytes, c.bytes) << c.name;

    EXPECT_EQ(world.RowText(1), "Sie haben folgende Auswahl getroffen:") << c.name;
    EXPECT_EQ(world.RowText(2), "Installationspfad:C:\\TALVEK\\") << c.name;
    EXPECT_EQ(world.RowText(3), "Benutzeranzahl:1") << c.name;
    EXPECT_EQ(world.RowText(4), "Verwendete Drucker:") << c.name;
    int row = 5;
    for (PrinterType type : c.listed) {
      EXPECT_EQ(world.Row(row).substr(0, 20), std::string(20, ' ')) << c.name << " row " << row;
      // Text turns the row into code page 437, one byte per column, so the 29 columns of the label
      // can be cut out by position although ° takes two bytes in UTF-8.
      EXPECT_EQ(Text(world.Row(row)).substr(20, 29), PrinterLabel(type))
          << c.name << " row " << row;
      EXPECT_EQ(world.Foreground(21, row), kYellow) << c.name << " row " << row;
      ++row;
    }
    // One blank row after the last type, then the three key lines.
    EXPECT_EQ(world.RowText(row), "") << c.name;
    EXPECT_EQ(world.RowText(row + 1), "Drücken Sie die Return-Taste zum Installieren.") << c.name;
    EXPECT_EQ(world.RowText(row + 2), "Drücken Sie die ESC-Taste zum Verändern der Eingaben.")
        << c.name;
    EXPECT_EQ(world.RowText(row + 3),
              "Drücken Sie STRG-X oder CTRL-X zum Abbruch der Installation.")
        << c.name;
    EXPECT_EQ(world.Foreground(1, row + 1), kWhite) << c.name;
    EXPECT_EQ(world.RowText(row + 4), "") << c.name;
  }
}

TEST(SummaryScreenTest, KeyLinesFollowTheTypes) {
  // One type: rows 7 to 9; all seven: rows 13 to 15.
  struct Case {
    PrinterSet printers;
    int first_key_row;
  };
  for (const Case& c : {Case{SetOf({3}), 7}, Case{SetOf({1, 2, 3, 4, 5, 6, 7}), 13}}) {
    TestWorld world;
    // The base is 0 and the result is dropped, because only the row positions matter here.
    ASSERT_FALSE(world.Run([&] { SummaryScreen("D:\\X\\", 1, c.printers, 0); }));
    EXPECT_EQ(world.RowText(c.first_key_row), "Drücken Sie die Return-Taste zum Installieren.");
    EXPECT_EQ(world.RowText(c.first_key_row + 2),
              "Drücken Sie STRG-X oder CTRL-X zum Abbruch der Installation.");
  }
}

TEST(SummaryScreenTest, ColoursOfLabelsAndValues) {
  TestWorld world;
  world.console().SetTextColour(kWhite);
  ASSERT_FALSE(world.Run([&] { SummaryScreen("C:\\TALVEK\\", 12, SetOf({6}), 0); }));
  EXPECT_EQ(world.Foreground(1, 1), kLightGrey);  // low video after white
  EXPECT_EQ(world.Foreground(1, 2), kLightGrey);
  EXPECT_EQ(world.Foreground(19, 2), kYellow);  // the path right after its label
  EXPECT_EQ(world.Foreground(1, 3), kWhite);
  EXPECT_EQ(world.RowText(3), "Benutzeranzahl:12");
  // The label with its colon fills 15 columns, so the two digits of 12 stand in columns 16 and 17.
  EXPECT_EQ(world.Foreground(16, 3), kYellow);
  EXPECT_EQ(world.Foreground(17, 3), kYellow);
  EXPECT_EQ(world.Foreground(1, 4), kWhite);
}

// For 65535 users the base is already at the int32 maximum, so the amounts of the three classes
// must leave it there.
TEST(SummaryScreenTest, EstimateNeverWraps) {
  TestWorld world;
  std::int32_t bytes = 0;
  ASSERT_FALSE(world.Run([&] {
    bytes = SummaryScreen("C:\\T\\", 65535, SetOf({1, 2, 3}), RequiredBaseBytes(65535));
  }));
  EXPECT_EQ(bytes, 2147483647);
  EXPECT_EQ(world.RowText(3), "Benutzeranzahl:65535");
}

}  // namespace
}  // namespace einricht

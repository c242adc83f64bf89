// The printer selection over key scripts: moving the bar, switching types, leaving, the rows
// and the box as the screen shows them.
#include "installer/printer_selection.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "platform/exit_codes.h"
#include "platform/text/cp437.h"
#include "support/test_world.h"

namespace einricht {
namespace {

using testing::TestWorld;
using testing::WorldOptions;

// The labels in screen order, rows 8 to 14.
const char* const kRowLabels[7] = {
    " 9-Nadeldrucker (Epson°)     ", " 9-Nadeldrucker (IBM°)       ",
    "24-Nadeldrucker (NEC°/Epson°)", "24-Nadeldrucker (IBM°)       ",
    "   HP°-LaserJet III          ", "   Laserdrucker (HP°-PCL3)   ",
    "   HP°-DeskJet               ",
};
// The type number behind each row of the list, in the same order as kRowLabels: the third row,
// screen row 10, is type 2.
const PrinterType kRowTypes[7] = {1, 4, 2, 5, 3, 6, 7};

PrinterSet SetOf(std::initializer_list<PrinterType> types) {
  PrinterSet set;
  for (PrinterType type : types) set.Add(type);
  return set;
}

// Cuts out the columns from to to, both counted from 1 and both included. The cut is made in code
// page 437, where a column is one byte, and only the result goes back to UTF-8: 10 to 49 takes 40
// bytes from offset 9.
std::string Cells(TestWorld& world, int row, int from, int to) {
  std::string row_text = Text(world.Row(row));
  return Cp437ToUtf8(row_text.substr(from - 1, to - from + 1));
}

// RowText comes without trailing blanks, so an expected row built from a padded label has to lose
// them too.
std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Runs the selection on set in place, starting in white on black. It returns no value when the
// keys left the selection, and kExitScriptRanOut when the keys ended while it was still waiting,
// with the screen as it stood then.
std::optional<int> Select(TestWorld& world, PrinterSet& set) {
  world.console().SetTextColour(15);
  world.console().SetBackground(0);
  return world.Run([&] { SelectPrinters(set); });
}

struct SelectCase {
  const char* name;
  PrinterSet start;
  const char* keys;  // ends with the keys that leave the selection
  PrinterSet expected;
};

// Return switches the row under the bar and leaves the bar where it is, so Down, Return, Down,
// Down, Return, Down, Down, Return chooses rows 2, 4 and 6, which are types 4, 5 and 6. The last
// case sends 72 and 80 without the leading 0 that makes them Up and Down, and 13 and 27 behind a
// 0, where they are not Return and Esc.
TEST(PrinterSelectionTest, KeySequences) {
  const SelectCase cases[] = {
      {"Return chooses the first row", {}, "<Return> <Esc>", SetOf({1})},
      {"Return twice leaves the set as it was", SetOf({1, 6}), "<Return> <Return> <Esc>",
       SetOf({1, 6})},
      {"Return on a chosen row removes it", SetOf({1, 6}), "<Return> <Esc>", SetOf({6})},
      {"Up on the first row goes to the last", {}, "<Up> <Return> <Esc>", SetOf({7})},
      {"Down on the last row goes to the first", {}, "<Up> <Down> <Return> <Esc>", SetOf({1})},
      {"the rows list the types in order 1 4 2 5 3 6 7",
       {},
       "<Down> <Return> <Down> <Down> <Return> <Down> <Down> <Return> <Esc>",
       SetOf({4, 5, 6})},
      {"a set handed in is left with Esc at once", SetOf({3}), "<Esc>", SetOf({3})},
      {"Esc on an empty set stays", {}, "<Esc> <Down> <Return> <Esc>", SetOf({4})},
      {"other keys change nothing",
       {},
       "\"H\" \"P\" #72 #80 <Left> <Right> <Home> <F1> <Tab> <Space> #0 #13 #0 #27 <Return> <Esc>",
       SetOf({1})},
  };
  for (const SelectCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestWorld world(WorldOptions{.keys = c.keys});
    PrinterSet set = c.start;
    EXPECT_FALSE(Select(world, set).has_value());
    EXPECT_EQ(set, c.expected) << "first byte " << int(set.bytes[0]);
    // The seven types fit into the first byte, so the second must stay clear.
    EXPECT_EQ(set.bytes[1], 0);
    EXPECT_FALSE(world.console().Screen().CursorVisible());
  }
}

TEST(PrinterSelectionTest, EscWithAnEmptySetShowsTheMessageUntilTheNextKey) {
  const std::string message = "Es muß mindestens ein Drucker ausgewählt werden!";
  {
    // The script ends right after Esc, so the message is still on the screen when the run stops.
    TestWorld world(WorldOptions{.keys = "<Esc>"});
    PrinterSet set;
    EXPECT_EQ(Select(world, set), kExitScriptRanOut);
    EXPECT_EQ(world.RowText(24), message);
  }
  {
    // The x has no meaning in the list but still takes the message away. In the key sequences
    // above, Down in the same place also moves the bar, so the key that clears the message is not
    // lost.
    TestWorld world(WorldOptions{.keys = "<Esc> \"x\""});
    PrinterSet set;
    EXPECT_EQ(Select(world, set), kExitScriptRanOut);
    EXPECT_EQ(world.RowText(24), "");
    EXPECT_TRUE(set.Empty());
  }
}

// For each row: the bar on it, 40 columns wide; the other rows in light cyan; the box naming the
// models of its type.
TEST(PrinterSelectionTest, BarAndBoxFollowTheHighlightedRow) {
  for (int highlighted = 1; highlighted <= 7; ++highlighted) {
    SCOPED_TRACE(highlighted);
    std::string keys;
    // The bar starts on row 1, so row n takes n - 1 steps; without a leaving key the run stops
    // with the bar still drawn.
    for (int i = 1; i < highlighted; ++i) keys += "<Down> ";
    TestWorld world(WorldOptions{.keys = keys});
    PrinterSet set;
    ASSERT_EQ(Select(world, set), kExitScriptRanOut);
    for (int row = 1; row <= 7; ++row) {
      const int screen_row = 7 + row;
      const bool bar = row == highlighted;
      EXPECT_EQ(world.RowText(screen_row), TrimRight(std::string(9, ' ') + kRowLabels[row - 1]));
      for (int column = 10; column <= 49; ++column) {
        // The bar is black on light grey and covers all 40 columns, including those behind the
        // label; column 50 is checked below to show where it ends.
        ASSERT_EQ(world.Foreground(column, screen_row), bar ? 0 : 11) << row << "," << column;
        ASSERT_EQ(world.Background(column, screen_row), bar ? 7 : 0) << row << "," << column;
      }
      EXPECT_EQ(world.Background(50, screen_row), 0);
    }
    // The six lines belong in screen rows 17 to 22 from column 2. Padding each to 78 also proves
    // that nothing remains of the text of the row highlighted before.
    const std::array<std::string, 6> lines = CompatibilityText(kRowTypes[highlighted - 1]);
    for (int k = 1; k <= 6; ++k)
      EXPECT_EQ(Cells(world, 16 + k, 2, 79),
                Cp437ToUtf8(lines[k - 1]) + std::string(78 - lines[k - 1].size(), ' '));
  }
}

TEST(PrinterSelectionTest, ChosenRowsReadAusgewaehltInBothColours) {
  // Types 1 and 4 chosen: row 1 under the bar, row 2 not.
  TestWorld world(WorldOptions{.keys = ""});
  PrinterSet set = SetOf({1, 4});
  ASSERT_EQ(Select(world, set), kExitScriptRanOut);
  // The label takes 29 columns and the word with its blank 11, which together fill the 40 columns
  // of the bar exactly.
  const std::string chosen_1 = std::string(kRowLabels[0]) + " ausgewählt";
  const std::string chosen_2 = std::string(kRowLabels[1]) + " ausgewählt";
  EXPECT_EQ(Cells(world, 8, 10, 49), chosen_1);
  EXPECT_EQ(Cells(world, 9, 10, 49), chosen_2);
  for (int column = 10; column <= 49; ++column) {
    EXPECT_EQ(world.Foreground(column, 8), 0);
    EXPECT_EQ(world.Background(column, 8), 7);
    EXPECT_EQ(world.Foreground(column, 9), 11);
    EXPECT_EQ(world.Background(column, 9), 0);
  }
  EXPECT_EQ(world.Background(50, 8), 0);
}

TEST(PrinterSelectionTest, LaserJetBoxLeavesFiveBlueRows) {
  // Four steps lead to the fifth row, which is type 3. Its text has a single line, and the five
  // rows below it must still be painted yellow on blue.
  TestWorld world(WorldOptions{.keys = "<Down> <Down> <Down> <Down>"});
  PrinterSet set;
  ASSERT_EQ(Select(world, set), kExitScriptRanOut);
  EXPECT_EQ(Cells(world, 17, 2, 79), "HP LaserJet III" + std::string(63, ' '));
  for (int row = 17; row <= 22; ++row) {
    if (row > 17) {
      EXPECT_EQ(Cells(world, row, 2, 79), std::string(78, ' '));
    }
    for (int column = 2; column <= 79; ++column) {
      ASSERT_EQ(world.Foreground(column, row), 14) << row << "," << column;
      ASSERT_EQ(world.Background(column, row), 1) << row << "," << column;
    }
  }
}

// Blanks inside a line align the columns of the box, and blanks at the end are part of the text as
// well. With at most 77 characters in a line, the last of the box's 78 columns stays free.
TEST(PrinterSelectionTest, CompatibilityTextsKeepTheirBlanks) {
  EXPECT_EQ(CompatibilityText(6)[1],
            "Kyocera F-Serie    Olivetti ETV 5000   NEC Silentwriter LC 860 Plus ");
  EXPECT_EQ(CompatibilityText(4)[0], "IBM Proprinter  /II/XL/XLII/III");
  for (PrinterType type = 1; type <= 7; ++type)
    for (const std::string& line : CompatibilityText(type)) EXPECT_LE(line.size(), 77u) << type;
  EXPECT_EQ(PrinterLabel(3), Text("   HP°-LaserJet III          "));
  // The degree sign is the single byte F8 here, behind three blanks and HP; that is what makes
  // every label 29 bytes and 29 columns long.
  EXPECT_EQ(PrinterLabel(3)[5], '\xF8');
  for (PrinterType type = 1; type <= 7; ++type) EXPECT_EQ(PrinterLabel(type).size(), 29u);
}

// Every cell of the screen on the first pass with type 2 chosen, the bar moved to it: the intro
// in light grey, the list, the frame with its label and the blue box.
TEST(PrinterSelectionTest, ScreenWithOneTypeChosen) {
  // Two steps down reach the third row, type 2 on screen row 10, and Return chooses it without
  // moving the bar.
  TestWorld world(WorldOptions{.keys = "<Down> <Down> <Return>"});
  PrinterSet set;
  ASSERT_EQ(Select(world, set), kExitScriptRanOut);
  ASSERT_EQ(set, SetOf({2}));

  std::string text[26];
  text[1] = "Bitte bewegen Sie mit den Tasten ↑↓ den Balken auf den";
  text[2] = "Drucker, mit dem TALVEK ausdrucken soll! Bestätigen Sie mit Return.";
  text[3] = "Wiederholen Sie diesen Vorgang, falls Sie mehrere Drucker installieren";
  text[4] = "möchten.";
  text[5] = "Drücken Sie die ESC-Taste um die Auswahl zu beenden. Mehrmalige Eingabe";
  text[6] = "der Returntaste schaltet zwischen auswählen oder nicht auswählen um.";
  for (int row = 1; row <= 7; ++row)
    text[7 + row] = TrimRight(std::string(9, ' ') + kRowLabels[row - 1]);
  // Replaces the plain label that the loop has just put here, so it has to come after the loop.
  text[10] = std::string(9, ' ') + kRowLabels[2] + " ausgewählt";
  // The top edge starts with five columns for the corner and the label; 74 bars and the right
  // corner make 80. The bottom edge needs 78 bars between its two corners.
  std::string top = "╔z.B.", bottom = "╚";
  for (int column = 6; column <= 79; ++column) top += "═";
  for (int column = 2; column <= 79; ++column) bottom += "═";
  text[16] = top + "╗";
  text[23] = bottom + "╝";
  const char* box[6] = {
      "Epson LQ-400/450/500/510/550/800/850/950/1000/1050/1500/2500/2550  L-750/1000",
      "Epson SQ-2500",
      "NEC PinWriter P2200/P5200/P5300/P5/P5XL/P6/CP6/P7/CP7/P9XL/P30/P60/P70",
      "Okidata 380/390/391/393         Panasonic KX-P1123",
      "Citizen Swift24  124D           STAR LC24-10/200        Seikosha SL-92",
      "",
  };
  for (int k = 0; k < 6; ++k) {
    // The texts in this box are plain ASCII, so the byte count is the column count and the padding
    // comes out right without a conversion.
    std::string line = box[k];
    text[17 + k] = "║" + line + std::string(78 - line.size(), ' ') + "║";
  }
  for (int row = 1; row <= 25; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(world.RowText(row), text[row]);
  }

  // Colours: white on black wherever nothing else was written.
  int foreground[26][81], background[26][81];
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column) {
      foreground[row][column] = 15;
      background[row][column] = 0;
    }
  // Sets the columns from to to, both included, in the expected picture. A later call overwrites
  // an earlier one, so areas go in before the details that lie on them.
  auto paint = [&](int row, int from, int to, int fg, int bg) {
    for (int column = from; column <= to; ++column) {
      foreground[row][column] = fg;
      background[row][column] = bg;
    }
  };
  // Only the cells with text turn light grey; the rest of the row stays white. The length is taken
  // in code page 437, since möchten. has 8 columns but 9 bytes in UTF-8.
  for (int row = 1; row <= 6; ++row) paint(row, 1, Text(text[row]).size(), 7, 0);
  for (int row = 8; row <= 14; ++row) paint(row, 10, 49, row == 10 ? 0 : 11, row == 10 ? 7 : 0);
  paint(16, 1, 80, 14, 2);
  // The label z.B. is white on the green edge and is painted over the full row set just before.
  paint(16, 2, 5, 15, 2);
  paint(23, 1, 80, 14, 2);
  for (int row = 17; row <= 22; ++row) {
    paint(row, 1, 1, 14, 2);
    paint(row, 2, 79, 14, 1);
    paint(row, 80, 80, 14, 2);
  }
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(world.Foreground(column, row), foreground[row][column])
          << "column " << column << " row " << row;
      ASSERT_EQ(world.Background(column, row), background[row][column])
          << "column " << column << " row " << row;
    }
  EXPECT_FALSE(world.console().Screen().CursorVisible());
}

}  // namespace
}  // namespace einricht

// German letters spelled out where the terminal cannot show them: each text grows into the blank
// cells after it, and only where it has no room left does a letter keep its one-letter stand-in.
#include "platform/terminal/german_letters.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/terminal/terminal_glyphs.h"
#include "platform/text/cp437.h"

namespace einricht {
namespace {

// A page whose first row holds `cp437` (padded with blanks) in attribute 0x07.
Page RowPage(const std::string& cp437) {
  Page page{};
  for (std::size_t column = 0; column < cp437.size() && column < kScreenColumns; ++column)
    page[column] = Cell{static_cast<std::uint8_t>(cp437[column]), 0x07};
  return page;
}

// The first row as an ASCII terminal shows it, trailing blanks trimmed.
std::string Shown(const Page& page) {
  static const GlyphTable ascii = MakeGlyphTable(TerminalCharset::kAscii);
  std::string row;
  for (int column = 0; column < kScreenColumns; ++column) row += ascii[page[column].character];
  return row.substr(0, row.find_last_not_of(' ') + 1);
}

TEST(GermanLettersTest, TextsGrowIntoTheBlanksAfterThem) {
  struct Case {
    const char* name;
    std::string row;  // UTF-8, turned into CP437
    std::string shown;
  };
  const Case kCases[] = {
      {"a sentence with room", "Drücken Sie eine Taste!", "Druecken Sie eine Taste!"},
      {"every letter", "ä ö ü Ä Ö Ü ß", "ae oe ue Ae Oe Ue ss"},
      {"one blank stays before the next text", "Größe   Breite", "Groesse Breite"},
      {"room for one of two before the next text", "Größe  Breite", "Groese Breite"},
      {"two letters, room for one, before a frame", "║ Grüße, Welt! ║", "| Gruese, Welt!|"},
      {"no room at all before a frame", "│Müll│", "|Mull|"},
      {"room for one at the row's end", std::string(74, 'x') + " Prüf",
       std::string(74, 'x') + " Pruef"},
      {"no room at the row's end", std::string(75, 'x') + " Prüf", std::string(75, 'x') + " Pruf"},
      {"a frame ends a text", "Tür│Tür   x", "Tur|Tuer  x"},
      {"a degree sign is left out", "9-Nadeldrucker (Epson°)  x", "9-Nadeldrucker (Epson)   x"},
      {"a degree sign leaves room for a letter", "│HP°-Müll│", "|HP-Muell|"},
  };
  for (const Case& c : kCases) {
    Page page = RowPage(Text(c.row));
    SpellOutGermanLetters(page, 1, 1);
    EXPECT_EQ(Shown(page), c.shown) << c.name;
  }
}

TEST(GermanLettersTest, CellsKeepTheirColoursAndTheCursorMovesWithItsCell) {
  Page page = RowPage(Text("Pfad:C:\\PRÜF"));
  for (int column = 5; column < 40; ++column) page[column].attribute = 0x1F;  // the field
  Page spelled = page;
  EXPECT_EQ(SpellOutGermanLetters(spelled, 13, 1), 14);  // behind the F, it moves with it
  EXPECT_EQ(Shown(spelled), "Pfad:C:\\PRUeF");
  EXPECT_EQ(spelled[10].attribute, 0x1F);
  EXPECT_EQ(spelled[11].attribute, 0x1F);
  EXPECT_EQ(spelled[13].attribute, 0x1F) << "the blank after the text is the field's";
  // A cursor on another row, or before the letter, stays.
  spelled = page;
  EXPECT_EQ(SpellOutGermanLetters(spelled, 13, 2), 13);
  spelled = page;
  EXPECT_EQ(SpellOutGermanLetters(spelled, 3, 1), 3);
}

TEST(GermanLettersTest, ALineOfTextGrowsAsItLikes) {
  EXPECT_EQ(SpellOutGermanLetters(Text("nötig Größe HP°-LaserJet")), "noetig Groesse HP-LaserJet");
}

}  // namespace
}  // namespace einricht

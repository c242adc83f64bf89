// Frames drawn from the screen model, checked by replaying them on a small ANSI terminal.
#include "platform/terminal/terminal_frame.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/console.h"
#include "platform/text/cp437.h"
#include "platform/text_screen.h"

namespace einricht {
namespace {

// Enough of a terminal to replay frames: cursor moves, clearing, cursor visibility and SGR.
struct ReplayTerminal {
  // Indices count from 0, while the screen model and the cursor sequences count from 1. There is
  // room for kMostRows, so that a page of 50 rows can be replayed too.
  char cells[kMostRows][kScreenColumns];
  std::string sgr[kMostRows][kScreenColumns];  // the SGR in force when the cell was written
  int row = 0, column = 0;
  bool cursor_visible = true;
  std::string current_sgr;

  ReplayTerminal() { Clear(); }
  // Resets the characters only; the cursor, the SGR in force and the SGR noted per cell stay as
  // they are.
  void Clear() {
    for (auto& line : cells)
      for (char& c : line) c = '~';  // never drawn
  }
  // Takes each byte outside an escape sequence as one cell, so it can replay only frames whose
  // glyphs are single bytes. A failed ASSERT leaves just this function; the calling test goes on
  // unless it checks for the failure.
  void Play(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      if (bytes[i] != '\x1b') {
        // The column may stand at kScreenColumns after the last cell of a row, but nothing may be
        // drawn from there: this terminal does not wrap.
        ASSERT_LT(column, kScreenColumns) << "drawn past the right edge";
        cells[row][column] = bytes[i];
        sgr[row][column] = current_sgr;
        ++column;
        ++i;
        continue;
      }
      ASSERT_EQ(bytes[i + 1], '[');
      // Parameters consist of digits, semicolons and a question mark, so the first of these
      // letters ends the sequence. For "\x1b[5;10H" the parameters are "5;10".
      std::size_t end = bytes.find_first_of("HJmlh", i + 2);
      ASSERT_NE(end, std::string::npos);
      std::string parameters = bytes.substr(i + 2, end - i - 2);
      switch (bytes[end]) {
        case 'H':
          if (parameters.empty()) {
            row = column = 0;
          } else {
            // stoi stops at the semicolon: "5;10" gives row 4 and, from the text after the
            // semicolon, column 9.
            row = std::stoi(parameters) - 1;
            column = std::stoi(parameters.substr(parameters.find(';') + 1)) - 1;
          }
          break;
        case 'J':
          Clear();
          break;
        case 'm':
          // Anything but a reset is appended, so 93 and then 44 give "93;44;". A colour set
          // without a reset before it would show up as a longer string.
          current_sgr = parameters == "0" ? "" : current_sgr + parameters + ";";
          break;
        case 'l':
          cursor_visible = false;
          break;
        case 'h':
          cursor_visible = true;
          break;
      }
      i = end + 1;
    }
  }
};

class TerminalFrameTest : public ::testing::Test {
 protected:
  // Each frame is drawn against shown_ and must be replayed at once: a frame left out would make
  // the terminal differ from what shown_ says, and the later frames hold only changes.
  std::string Draw() {
    std::string frame =
        DrawFrame(screen_.Cells(), screen_.ScreenCursorColumn(), screen_.ScreenCursorRow(),
                  screen_.CursorVisible(), controls_, glyphs_, shown_);
    terminal_.Play(frame);
    return frame;
  }
  void ExpectTerminalShowsModel(const std::string& when) {
    // Compares every cell and not just the changed ones, so a cell the frame forgot or overwrote
    // by mistake is found as well. The first wrong cell ends the comparison.
    for (int row = 1; row <= kScreenRows; ++row)
      for (int column = 1; column <= kScreenColumns; ++column)
        ASSERT_EQ(terminal_.cells[row - 1][column - 1],
                  AsciiFallback(screen_.At(column, row).character))
            << when << " at " << column << "," << row;
    EXPECT_EQ(terminal_.column + 1, screen_.ScreenCursorColumn()) << when;
    EXPECT_EQ(terminal_.row + 1, screen_.ScreenCursorRow()) << when;
    EXPECT_EQ(terminal_.cursor_visible, screen_.CursorVisible()) << when;
  }

  TextScreen screen_;
  TerminalControls controls_ = MakeControls(AnsiCapabilities(16), true);
  // ASCII glyphs are one byte each, which ReplayTerminal relies on to count columns.
  GlyphTable glyphs_ = MakeGlyphTable(TerminalCharset::kAscii);
  ShownScreen shown_;
  ReplayTerminal terminal_;
};

TEST_F(TerminalFrameTest, FirstFrameDrawsEverythingThenOnlyWhatChanged) {
  Draw();
  ExpectTerminalShowsModel("first frame");
  EXPECT_EQ(Draw(), "") << "nothing changed";

  screen_.MoveCursor(10, 5);
  EXPECT_EQ(Draw(), "\x1b[5;10H") << "only the cursor moved";

  screen_.Write("Hallo");
  std::string frame = Draw();
  ExpectTerminalShowsModel("after one word");
  EXPECT_NE(frame.find("Hallo"), std::string::npos);
  // The five letters leave room for a cursor move and an attribute; a redraw of the screen would
  // take at least one byte for each of its cells.
  EXPECT_LT(frame.size(), 60u) << "a word redraws the word, not the screen";

  screen_.SetShape({0x61, 0});
  EXPECT_EQ(Draw(), "\x1b[?25l") << "hiding the cursor";
  screen_.SetShape({6, 7});
  EXPECT_EQ(Draw(), "\x1b[?25h") << "showing it again";

  shown_.valid = false;  // as after a resize or a child program
  frame = Draw();
  // The hiding sequence is 6 bytes long, so finding the clear at position 6 means that the frame
  // starts by hiding the cursor and then clears. The SGR reset stands before the clear because
  // many terminals fill the cleared screen with the background in force.
  EXPECT_EQ(frame.find("\x1b[0m\x1b[H\x1b[2J"), std::string("\x1b[?25l").size());
  ExpectTerminalShowsModel("after a full redraw");
}

TEST_F(TerminalFrameTest, AnyRunOfChangesLeavesTheTerminalShowingTheModel) {
  // The fixed seed brings a failing round back on the next run.
  std::mt19937 random(437);
  Draw();
  for (int round = 0; round < 200; ++round) {
    int edits = 1 + static_cast<int>(random() % 4);
    for (int k = 0; k < edits; ++k) {
      screen_.SetTextColour(static_cast<int>(random() % 16));
      screen_.SetBackground(static_cast<int>(random() % 8));
      screen_.MoveCursor(1 + static_cast<int>(random() % 80), 1 + static_cast<int>(random() % 25));
      // Up to 100 characters from any column, so many texts are longer than the rest of their row.
      std::string text(1 + random() % 100, ' ');
      // The remainder is 0 to 0xDE, which gives the bytes 0x20 to 0xFE: no control bytes.
      for (char& c : text) c = static_cast<char>(0x20 + random() % 0xDF);
      if (random() % 10 == 0) screen_.LineEnd();
      screen_.Write(text);
    }
    Draw();
    ExpectTerminalShowsModel("round " + std::to_string(round));
    // The ASSERTs in the helpers end only the helpers; without this check one wrong cell would be
    // reported again in the rounds that follow.
    if (HasFatalFailure()) return;
  }
}

TEST_F(TerminalFrameTest, APageOfAnotherHeightIsDrawnWholeOnAClearedTerminal) {
  Draw();
  screen_.SelectPage(1);
  screen_.SetChildSize(80, 50);
  // A single cell, put at column 80 of row 50: the last one of the tall page, which the replay
  // keeps at [49][79].
  const std::vector<Cell> last = {{'L', 0x07}};
  screen_.PutChildCells(80, 50, last);
  screen_.SetChildCursor(80, 50, true);
  // Calls DrawFrame itself, since Draw passes the cells and cursor of the ordinary screen. It
  // shares shown_ with Draw, which is how the change of height is noticed in both directions.
  terminal_.Play(DrawFrame(screen_.ShownCells(), 80, 50, true, controls_, glyphs_, shown_));
  EXPECT_EQ(terminal_.cells[49][79], 'L');
  // A blank and not '~': the empty cells of the page were really drawn after the clear.
  EXPECT_EQ(terminal_.cells[0][0], ' ');
  EXPECT_EQ(terminal_.row, 49);
  EXPECT_EQ(DrawFrame(screen_.ShownCells(), 80, 50, true, controls_, glyphs_, shown_), "");
  // Back to 25 rows: nothing of the 50 stays below them.
  screen_.SelectPage(0);
  const std::string frame = Draw();
  EXPECT_NE(frame.find("\x1b[2J"), std::string::npos);
  ExpectTerminalShowsModel("after the taller page");
  // The clear put '~' here and the 25 rows did not reach it, so the 'L' of the tall page is gone.
  EXPECT_EQ(terminal_.cells[49][79], '~');
}

TEST_F(TerminalFrameTest, EachCellIsDrawnInItsOwnColours) {
  Draw();
  screen_.SetTextColour(kYellow);
  screen_.SetBackground(kBlue);
  screen_.MoveCursor(1, 1);
  screen_.Write("Y");
  screen_.SetTextColour(kLightGrey);
  screen_.SetBackground(kBlack);
  screen_.Write("g");
  Draw();
  // Yellow is 93 and blue 44. The second cell has "37;40;" alone, which shows that a reset came
  // between the two attributes.
  EXPECT_EQ(terminal_.sgr[0][0], "93;44;");
  EXPECT_EQ(terminal_.sgr[0][1], "37;40;");
}

TEST(TerminalControlsTest, DosColoursInAnsiOrder) {
  // DOS and ANSI swap the bits for red and blue and share the one for bright: DOS 1 becomes 4, 3
  // becomes 6, and 9 becomes 12.
  const int kExpected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int dos = 0; dos < 16; ++dos) EXPECT_EQ(AnsiColour(dos), kExpected[dos]) << "colour " << dos;
}

TEST(TerminalControlsTest, AttributesOnTerminalsOfEachKind) {
  struct Case {
    const char* name;
    int colours;
    bool colour_wanted;
    std::uint8_t attribute;
    const char* expected;
  };
  // The low half of the attribute is the foreground, the high half the background. 0x1E is DOS
  // colour 14 on 1, in ANSI order 11 on 4: 93 and 44 with sixteen colours, bold with 33 and 44
  // with eight. Without colour only bold for a bright foreground and reverse for a background
  // remain, so 0x2E gets both.
  const Case kCases[] = {
      {"sixteen colours: yellow on blue", 16, true, 0x1E, "\x1b[0m\x1b[93m\x1b[44m"},
      {"sixteen colours: brown on cyan", 16, true, 0x36, "\x1b[0m\x1b[33m\x1b[46m"},
      {"eight colours: bright is bold", 8, true, 0x1E, "\x1b[0m\x1b[1m\x1b[33m\x1b[44m"},
      {"eight colours: light grey on black", 8, true, 0x07, "\x1b[0m\x1b[37m\x1b[40m"},
      {"no colour wanted: highlight is reversed", 256, false, 0x70, "\x1b[0m\x1b[7m"},
      {"no colour wanted: bright is bold", 256, false, 0x0F, "\x1b[0m\x1b[1m"},
      {"no colours at all", 0, true, 0x2E, "\x1b[0m\x1b[1m\x1b[7m"},
  };
  for (const Case& c : kCases) {
    TerminalControls controls = MakeControls(AnsiCapabilities(c.colours), c.colour_wanted);
    EXPECT_EQ(controls.attribute[c.attribute], c.expected) << c.name;
  }
}

TEST(TerminalGlyphsTest, EachCharsetShowsEveryByteInOneColumn) {
  struct Case {
    const char* name;
    TerminalCharset charset;
    std::uint8_t byte;
    const char* expected;
  };
  // A glyph must fill exactly one column or the rest of the row would shift. That is why ä is "a"
  // here, and not the "ae" that plain lines use.
  const Case kCases[] = {
      {"utf-8 double corner", TerminalCharset::kUtf8, 0xC9, "\u2554"},
      {"utf-8 shade", TerminalCharset::kUtf8, 0xB1, "\u2592"},
      {"utf-8 a umlaut", TerminalCharset::kUtf8, 0x84, "\u00e4"},
      {"utf-8 smiley of byte 1", TerminalCharset::kUtf8, 0x01, "\u263a"},
      {"utf-8 house of byte 127", TerminalCharset::kUtf8, 0x7F, "\u2302"},
      {"utf-8 nul is blank", TerminalCharset::kUtf8, 0x00, " "},
      {"ascii double corner", TerminalCharset::kAscii, 0xC9, "+"},
      {"ascii double line", TerminalCharset::kAscii, 0xCD, "="},
      {"ascii single line", TerminalCharset::kAscii, 0xC4, "-"},
      {"ascii double upright", TerminalCharset::kAscii, 0xBA, "|"},
      {"ascii full block", TerminalCharset::kAscii, 0xDB, "#"},
      {"ascii a umlaut", TerminalCharset::kAscii, 0x84, "a"},
      {"ascii sharp s", TerminalCharset::kAscii, 0xE1, "s"},
      {"latin-1 a umlaut", TerminalCharset::kLatin1, 0x84, "\xe4"},
      {"latin-1 sharp s", TerminalCharset::kLatin1, 0xE1, "\xdf"},
      {"latin-9 a umlaut", TerminalCharset::kLatin9, 0x84, "\xe4"},
      {"latin-9 has no half", TerminalCharset::kLatin9, 0xAB, "2"},
      {"latin-1 double corner", TerminalCharset::kLatin1, 0xC9, "+"},
  };
  for (const Case& c : kCases) EXPECT_EQ(MakeGlyphTable(c.charset)[c.byte], c.expected) << c.name;

  for (TerminalCharset charset :
       {TerminalCharset::kUtf8, TerminalCharset::kLatin1, TerminalCharset::kAscii}) {
    GlyphTable table = MakeGlyphTable(charset);
    for (int byte = 0; byte < 256; ++byte) {
      const std::string& glyph = table[byte];
      std::size_t characters = glyph.size();
      if (charset == TerminalCharset::kUtf8) {
        characters = 0;
        // Counts the bytes that are not of the form 10xxxxxx, which is one per character: U+2554
        // is E2 95 94, and only E2 counts.
        for (unsigned char c : glyph) characters += (c & 0xC0) != 0x80;
      }
      EXPECT_EQ(characters, 1u) << "byte " << byte;
      // A byte below 0x20 would act on the terminal instead of filling its cell. The cast matters
      // where char is signed, as E2 would be negative there.
      EXPECT_GE(static_cast<unsigned char>(glyph[0]), 0x20) << "no control bytes, byte " << byte;
    }
  }
}

// Both spellings of UTF-8 are taken. ANSI_X3.4-1968 is what glibc calls the charset of the C
// locale, and a charset without a table of its own, such as KOI8-R, falls back to ASCII.
TEST(TerminalGlyphsTest, CharsetOfTheLocale) {
  EXPECT_EQ(CharsetOfCodeset("UTF-8"), TerminalCharset::kUtf8);
  EXPECT_EQ(CharsetOfCodeset("utf8"), TerminalCharset::kUtf8);
  EXPECT_EQ(CharsetOfCodeset("ISO-8859-1"), TerminalCharset::kLatin1);
  EXPECT_EQ(CharsetOfCodeset("ANSI_X3.4-1968"), TerminalCharset::kAscii);
  EXPECT_EQ(CharsetOfCodeset("ISO-8859-15"), TerminalCharset::kLatin9);
  EXPECT_EQ(CharsetOfCodeset("KOI8-R"), TerminalCharset::kAscii);
}

}  // namespace
}  // namespace einricht

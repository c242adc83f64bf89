// How the program looks in real terminals: line, block and symbol characters in UTF-8 and their
// ASCII stand-ins elsewhere, colours in 8-, 16- and 256-colour terminals, NO_COLOR, and a lone
// Esc answered without the delay terminals are known for.
#include <chrono>
#include <string>
#include <vector>

#include "e2e/terminal_fixture.h"
#include "platform/exit_codes.h"
#include "support/terminfo_entry.h"

namespace einricht::e2e {
namespace {

using testing::CellLook;
using testing::PaneOptions;

struct RenderingCase {
  const char* name;
  const char* term;
  const char* locale;
  bool no_colour;
  const char* frame_top;   // row 16 of the printer list, its start
  const char* drive_row;   // row 4 of the diskette prompt: lines and blocks
  const char* symbol_row;  // its row 7: a symbol from the control character range
  CellLook frame;          // yellow on green
  CellLook bar;            // black on light grey
  CellLook entry;          // light cyan on black
};

void PrintTo(const RenderingCase& c, std::ostream* out) {
  *out << c.name;
}

constexpr const char* kUtf8FrameTop = "╔z.B.════";
constexpr const char* kUtf8DriveRow = "│    ▄▄              ┌───────────┐   ╔╗            │";
constexpr const char* kUtf8SymbolRow = "│                    │           │      ▲          │";

const RenderingCase kCases[] = {
    {"Xterm256",
     "xterm-256color",
     "C.UTF-8",
     false,
     kUtf8FrameTop,
     kUtf8DriveRow,
     kUtf8SymbolRow,
     {11, 2},
     {0, 7},
     {14, 0}},
    {"Xterm16",
     "xterm-16color",
     "C.UTF-8",
     false,
     kUtf8FrameTop,
     kUtf8DriveRow,
     kUtf8SymbolRow,
     {11, 2},
     {0, 7},
     {14, 0}},
    {"Xterm8Ascii",
     "xterm",
     "C",
     false,
     "+z.B.====",
     "|    ##              +-----------+   ++            |",
     "|                    |           |      ^          |",
     {11, 2},
     {0, 7},
     {14, 0}},
    {"NoColour",
     "xterm-256color",
     "C.UTF-8",
     true,
     kUtf8FrameTop,
     kUtf8DriveRow,
     kUtf8SymbolRow,
     {-1, -1, true, true},
     {-1, -1, false, true},
     {-1, -1, true, false}},
};

class TerminalRenderingTest : public TerminalE2eTest,
                              public ::testing::WithParamInterface<RenderingCase> {};

void ExpectLook(testing::TmuxPane& pane, const char* what, int column, int row,
                const CellLook& expected) {
  std::vector<std::vector<CellLook>> looks = testing::LooksOf(pane.Capture(true));
  ASSERT_GE(looks.size(), static_cast<std::size_t>(row)) << what;
  ASSERT_GE(looks[row - 1].size(), static_cast<std::size_t>(column)) << what;
  const CellLook& seen = looks[row - 1][column - 1];
  EXPECT_EQ(seen.BrightForeground(), expected.foreground) << what;
  EXPECT_EQ(seen.background, expected.background) << what;
  EXPECT_EQ(seen.reverse, expected.reverse) << what;
  if (expected.foreground < 0) {
    EXPECT_EQ(seen.bold, expected.bold) << what;
  }
}

TEST_P(TerminalRenderingTest, CharactersAndColours) {
  const RenderingCase& c = GetParam();
  if (!testing::TerminfoEntryPresent(c.term))
    GTEST_SKIP() << "the terminfo entry " << c.term << " is missing (Debian ncurses-term)";
  std::filesystem::remove(Demo() / "A" / "SYSTEM");  // so that the diskette prompt comes
  PaneOptions options;
  options.term = c.term;
  options.locale = c.locale;
  if (c.no_colour) options.environment = {"NO_COLOR=1"};
  auto pane = Start(options);

  ASSERT_TRUE(pane->Shows(Shown("│  Willkommen zur Installation  │", c.locale))) << pane->Capture();
  ASSERT_TRUE(pane->Shows("Pfad:C:\\TALVEK\\_")) << pane->Capture();
  ASSERT_TRUE(pane->SendKeys({"Enter"}));
  ASSERT_TRUE(pane->Shows("Epson T-750/1000")) << pane->Capture();
  EXPECT_EQ(pane->Row(16).rfind(c.frame_top, 0), 0u) << pane->Capture();
  EXPECT_EQ(pane->Row(8), Shown("          9-Nadeldrucker (Epson°)", c.locale));
  ExpectLook(*pane, "frame", 1, 16, c.frame);
  ExpectLook(*pane, "bar", 12, 8, c.bar);
  ExpectLook(*pane, "entry", 12, 9, c.entry);

  ASSERT_TRUE(pane->SendKeys({"Enter"}));
  ASSERT_TRUE(pane->Shows(Shown("ausgewählt", c.locale))) << pane->Capture();
  ASSERT_TRUE(pane->SendKeys({"Escape"}));
  ASSERT_TRUE(pane->Shows("Sie haben folgende Auswahl getroffen:")) << pane->Capture();
  ASSERT_TRUE(pane->SendKeys({"Enter"}));
  ASSERT_TRUE(pane->RowIs(4, c.drive_row)) << pane->Capture();
  ASSERT_TRUE(pane->RowIs(7, c.symbol_row)) << pane->Capture();  // the animation ended
  ASSERT_TRUE(pane->SendKeys({"C-x"}));
  EXPECT_EQ(pane->Finish(), kExitCancelled);
  ExpectTerminalAsFound(*pane);
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalRenderingTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RenderingCase>& info) {
                           return std::string(info.param.name);
                         });

// A lone Esc is the Esc key after the short wait for the rest of a sequence; terminals that
// wait a whole second for it feel broken. The bound is far above that short wait.
TEST_F(TerminalE2eTest, ALoneEscIsAnsweredAtOnce) {
  auto pane = Start(PaneFor({"Xterm256Utf8", "xterm-256color", "C.UTF-8"}));
  ASSERT_TRUE(pane->Shows("Pfad:C:\\TALVEK\\_")) << pane->Capture();
  ASSERT_TRUE(pane->SendKeys({"Enter"}));
  ASSERT_TRUE(pane->Shows("Epson T-750/1000")) << pane->Capture();
  // Return is answered without any wait; it measures how fast this machine answers at all, so
  // a loaded machine does not pass for a slow Esc.
  auto sent = std::chrono::steady_clock::now();
  ASSERT_TRUE(pane->SendKeys({"Enter"}));
  ASSERT_TRUE(pane->Shows("ausgewählt")) << pane->Capture();
  const auto return_answered = std::chrono::steady_clock::now() - sent;
  sent = std::chrono::steady_clock::now();
  ASSERT_TRUE(pane->SendKeys({"Escape"}));
  ASSERT_TRUE(pane->Shows("Sie haben folgende Auswahl getroffen:")) << pane->Capture();
  const auto esc_answered = std::chrono::steady_clock::now() - sent;
  EXPECT_LT(esc_answered, return_answered + std::chrono::milliseconds(500))
      << std::chrono::duration_cast<std::chrono::milliseconds>(esc_answered).count()
      << " ms for Esc, "
      << std::chrono::duration_cast<std::chrono::milliseconds>(return_answered).count()
      << " ms for Return";
  ASSERT_TRUE(pane->SendKeys({"C-x"}));
  EXPECT_EQ(pane->Finish(), kExitCancelled);
}

// Where the locale has no German letters, they are spelled out and the user is told at start how
// to see them; a UTF-8 locale needs no word.
TEST_F(TerminalE2eTest, ALocaleWithoutGermanLettersSpellsThemOutAndSaysSo) {
  for (const char* locale : {"C", "C.UTF-8"}) {
    SCOPED_TRACE(locale);
    auto pane = Start(PaneFor({"Locale", "xterm-256color", locale}));
    ASSERT_TRUE(pane->Shows("Pfad:C:\\TALVEK\\_")) << pane->Capture();
    ASSERT_TRUE(pane->SendKeys({"Enter"}));
    const bool utf8 = std::string(locale) == "C.UTF-8";
    ASSERT_TRUE(pane->Shows(utf8 ? "Bestätigen Sie mit Return." : "Bestaetigen Sie mit Return."))
        << pane->Capture();
    ASSERT_TRUE(pane->SendKeys({"C-c"}));
    EXPECT_EQ(pane->Finish(), kExitCancelled);
    EXPECT_EQ(pane->File("err"),
              utf8 ? ""
                   : "einricht: the locale C (ANSI_X3.4-1968) shows no German letters: they "
                     "are written as ae, oe, ue and ss; a UTF-8 locale (LC_ALL=C.UTF-8) shows "
                     "them as they are\n");
  }
}

}  // namespace
}  // namespace einricht::e2e

// Every key the dialogs read, typed into a real terminal under several terminal types and
// locales, seen by its effect on the screen: the path dialog's editing, the printer bar, the
// summary's cancel, the diskette prompt's cancel and the add-printer menu.
#include <string>
#include <vector>

#include "e2e/terminal_fixture.h"

#include "platform/exit_codes.h"

namespace einricht::e2e {
namespace {

using testing::TmuxPane;

const TerminalCase kTerminals[] = {
    {"Xterm256Utf8", "xterm-256color", "C.UTF-8"},
    {"Tmux256Utf8", "tmux-256color", "C.UTF-8"},
    {"Xterm256C", "xterm-256color", "C"},
    {"ScreenC", "screen", "C"},
};

bool Utf8(const TerminalCase& terminal) {
  return std::string(terminal.locale) != "C";
}

// Polls until the row starts with the text.
bool RowStarts(TmuxPane& pane, int row, const std::string& prefix) {
  return testing::WaitFor([&] { return pane.Row(row).rfind(prefix, 0) == 0; });
}

bool RowEnds(TmuxPane& pane, int row, const std::string& suffix) {
  return testing::WaitFor([&] {
    std::string text = pane.Row(row);
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
  });
}

// The background tmux holds at a cell, counted from 1.
int BackgroundAt(TmuxPane& pane, int column, int row) {
  std::vector<std::vector<testing::CellLook>> looks = testing::LooksOf(pane.Capture(true));
  if (row > static_cast<int>(looks.size()) || column > static_cast<int>(looks[row - 1].size()))
    return -1;
  return looks[row - 1][column - 1].background;
}

// Whether the bar (a white background) comes to `row` of the list and leaves `left`: the frame
// that moves it may come a moment after the text that was awaited.
bool BarMovesTo(TmuxPane& pane, int row, int left) {
  return testing::WaitFor(
      [&] { return BackgroundAt(pane, 12, row) == 7 && BackgroundAt(pane, 12, left) != 7; });
}

class TerminalKeysTest : public TerminalE2eTest,
                         public ::testing::WithParamInterface<TerminalCase> {
 protected:
  std::string Shown(std::string_view utf8) const { return e2e::Shown(utf8, GetParam().locale); }
  // ä as the terminal sends it: UTF-8, or its Latin-1 byte in a locale that is not UTF-8.
  bool TypeUmlaut(TmuxPane& pane) const {
    return Utf8(GetParam()) ? pane.Type("ä") : pane.SendBytes({0xE4});
  }
};

TEST_P(TerminalKeysTest, PathEditingThePrinterBarAndCtrlXAtTheSummary) {
  auto pane = Start(PaneFor(GetParam()));
  ASSERT_TRUE(RowStarts(*pane, 3, "Pfad:C:\\TALVEK\\_")) << pane->Capture();

  struct Step {
    const char* what;
    // tmux key names; one character is typed as it is, "ä" as the terminal sends it
    std::vector<std::string> keys;
    std::string row3;  // how the path row then starts
  };
  const Step kSteps[] = {
      {"End and typing", {"End", "N", "E", "U", "x", "ä"}, "Pfad:C:\\TALVEK\\NEUxä_"},
      {"Left and Backspace", {"Left", "BSpace"}, "Pfad:C:\\TALVEK\\NEUä_"},
      {"Home, Right and Del", {"Home", "Right", "DC"}, "Pfad:C\\TALVEK\\NEUä_"},
      {"typing in the middle", {":"}, "Pfad:C:\\TALVEK\\NEUä_"},
  };
  for (const Step& step : kSteps) {
    for (const std::string& key : step.keys)
      ASSERT_TRUE(key == "ä"        ? TypeUmlaut(*pane)
                  : key.size() == 1 ? pane->Type(key)
                                    : pane->SendKeys({key}))
          << step.what;
    ASSERT_TRUE(RowStarts(*pane, 3, Shown(step.row3))) << step.what << "\n" << pane->Capture();
  }

  // F10 ends the line like Return; the list opens with the bar on its first row.
  ASSERT_TRUE(pane->SendKeys({"F10"}));
  ASSERT_TRUE(pane->Shows("Epson T-750/1000")) << pane->Capture();
  EXPECT_TRUE(BarMovesTo(*pane, 8, 9)) << pane->Capture(true);
  ASSERT_TRUE(pane->SendKeys({"Down"}));
  ASSERT_TRUE(pane->Shows("IBM Proprinter  /II/XL/XLII/III")) << pane->Capture();
  EXPECT_TRUE(BarMovesTo(*pane, 9, 8)) << pane->Capture(true);
  ASSERT_TRUE(pane->SendKeys({"Enter"}));
  ASSERT_TRUE(RowEnds(*pane, 9, Shown("ausgewählt"))) << pane->Capture();
  ASSERT_TRUE(pane->SendKeys({"Up"}));
  ASSERT_TRUE(pane->Shows("Epson T-750/1000")) << pane->Capture();
  EXPECT_TRUE(BarMovesTo(*pane, 8, 9)) << pane->Capture(true);

  ASSERT_TRUE(pane->SendKeys({"Escape"}));
  ASSERT_TRUE(pane->RowIs(2, Shown("Installationspfad:C:\\TALVEK\\NEUÄ\\"))) << pane->Capture();
  EXPECT_EQ(pane->Row(5), Shown(std::string(21, ' ') + "9-Nadeldrucker (IBM°)"));
  ASSERT_TRUE(pane->SendKeys({"C-x"}));
  ASSERT_TRUE(pane->Shows("Die Installation wurde durch den Benutzer abgebrochen!"))
      << pane->Capture();
  EXPECT_EQ(pane->Finish(), kExitCancelled);
  ExpectTerminalAsFound(*pane);
}

TEST_P(TerminalKeysTest, CtrlCAtTheDiskettePromptCancels) {
  std::filesystem::remove(Demo() / "A" / "SYSTEM");
  auto pane = Start(PaneFor(GetParam()));
  ASSERT_TRUE(RowStarts(*pane, 3, "Pfad:C:\\TALVEK\\_")) << pane->Capture();
  ASSERT_TRUE(pane->SendKeys({"Enter"}));
  ASSERT_TRUE(pane->Shows("Epson T-750/1000")) << pane->Capture();
  ASSERT_TRUE(pane->SendKeys({"Enter"}));
  ASSERT_TRUE(RowEnds(*pane, 8, Shown("ausgewählt"))) << pane->Capture();
  ASSERT_TRUE(pane->SendKeys({"Escape"}));
  ASSERT_TRUE(pane->Shows(Shown("Drücken Sie die Return-Taste zum Installieren.")))
      << pane->Capture();
  ASSERT_TRUE(pane->SendKeys({"Enter"}));
  ASSERT_TRUE(pane->Shows("Bitte legen Sie Diskette SYSTEM in das Diskettenlaufwerk A."))
      << pane->Capture();
  ASSERT_TRUE(pane->SendKeys({"C-c"}));
  ASSERT_TRUE(pane->Shows("Die Installation wurde durch den Benutzer abgebrochen!"))
      << pane->Capture();
  EXPECT_EQ(pane->Finish(), kExitCancelled);
  ExpectTerminalAsFound(*pane);
}

TEST_P(TerminalKeysTest, F1AndEscInTheAddPrinterMenu) {
  InstallHeadless();
  auto pane = Start(PaneFor(GetParam()), kInstalled);
  const std::string kMenuEntry = "F1        Installation eines weiteren Druckers";
  ASSERT_TRUE(pane->Shows(kMenuEntry)) << pane->Capture();
  ASSERT_TRUE(pane->SendKeys({"F1"}));
  ASSERT_TRUE(pane->Shows("Epson T-750/1000")) << pane->Capture();
  EXPECT_TRUE(RowEnds(*pane, 8, Shown("ausgewählt"))) << "the printer installed before";
  // Nothing changed: back to the menu, which Esc leaves.
  ASSERT_TRUE(pane->SendKeys({"Escape"}));
  ASSERT_TRUE(testing::WaitFor([&] {
    std::string screen = pane->Capture();
    return screen.find(kMenuEntry) != std::string::npos &&
           screen.find("Epson T-750/1000") == std::string::npos;
  })) << pane->Capture();
  ASSERT_TRUE(pane->Shows(Shown("Esc       Verlassen")));
  ASSERT_TRUE(pane->SendKeys({"Escape"}));
  EXPECT_EQ(pane->Finish(), kExitFinished);
  ExpectTerminalAsFound(*pane);
}

// Typed ahead in one burst, Esc and Space are two keys: the program knows no Alt keys.
TEST_F(TerminalE2eTest, AnEscTypedAheadOfASpaceLeavesTheAddPrinterMenu) {
  InstallHeadless();
  auto pane = Start({}, kInstalled);
  ASSERT_TRUE(pane->Shows("F1        Installation eines weiteren Druckers")) << pane->Capture();
  ASSERT_TRUE(pane->SendBytes({27, ' '}));
  EXPECT_EQ(pane->Finish(), kExitFinished);
  ExpectTerminalAsFound(*pane);
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalKeysTest, ::testing::ValuesIn(kTerminals),
                         [](const ::testing::TestParamInfo<TerminalCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace einricht::e2e

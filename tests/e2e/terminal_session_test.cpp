// The program's life in a real terminal beside the dialogs: a terminal too small for it, a
// resize, and a child program that takes the terminal over for a while.
#include <signal.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "e2e/terminal_fixture.h"

#include "platform/exit_codes.h"

namespace einricht::e2e {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Trimmed(std::vector<std::string> rows) {
  for (std::string& row : rows)
    while (!row.empty() && row.back() == ' ') row.pop_back();
  return rows;
}

testing::PaneOptions Window(int width, int height) {
  testing::PaneOptions options;
  options.width = width;
  options.height = height;
  return options;
}

TEST_F(TerminalE2eTest, TooSmallItSaysSoAndGoesOnOnceLargeEnoughAndAResizeRedraws) {
  auto pane = Start(Window(70, 20));
  ASSERT_TRUE(pane->Shows("zu klein")) << pane->Capture();
  EXPECT_TRUE(pane->Shows("70 x 20")) << pane->Capture();

  ASSERT_TRUE(pane->Resize(80, 25));
  ASSERT_TRUE(pane->Shows("Pfad:C:\\TALVEK\\_")) << pane->Capture();
  EXPECT_EQ(pane->Capture().find("zu klein"), std::string::npos) << pane->Capture();
  ASSERT_TRUE(pane->SendKeys({"End", "X"}));
  ASSERT_TRUE(pane->Shows("Pfad:C:\\TALVEK\\X_")) << pane->Capture();
  const std::string shown = pane->Capture(true);
  const std::vector<std::string> shown_rows = pane->Rows();

  ASSERT_TRUE(pane->Resize(60, 20));
  ASSERT_TRUE(pane->Shows("60 x 20")) << pane->Capture();
  ASSERT_TRUE(pane->Resize(80, 25));
  EXPECT_TRUE(testing::WaitFor([&] { return pane->Capture(true) == shown; }))
      << "after the small window:\n"
      << pane->Capture();
  ASSERT_TRUE(pane->Resize(100, 30));
  EXPECT_TRUE(testing::WaitFor([&] {
    std::vector<std::string> rows = pane->Rows();
    rows.resize(25);
    return rows == shown_rows;
  })) << "after growing:\n"
      << pane->Capture();
  // The editor still has the typed text.
  ASSERT_TRUE(pane->SendKeys({"Y"}));
  ASSERT_TRUE(pane->Shows("Pfad:C:\\TALVEK\\XY_")) << pane->Capture();

  ASSERT_EQ(kill(pane->ProgramPid(), SIGTERM), 0);
  EXPECT_EQ(pane->Finish(), 128 + SIGTERM);
  ExpectTerminalAsFound(*pane);
}

// The smallest windows get the message wrapped at blanks, every row inside the window, and
// Ctrl-C still leaves while the screen cannot be shown.
TEST_F(TerminalE2eTest, TheTooSmallMessageFitsAWindowOf40x10AndCtrlCLeavesIt) {
  auto pane = Start(Window(40, 10));
  ASSERT_TRUE(pane->Shows("40 x 10")) << pane->Capture();
  std::vector<std::string> rows = Trimmed(pane->Rows());
  rows.resize(3);
  EXPECT_EQ(rows, (std::vector<std::string>{"Das Fenster ist zu klein: nötig sind",
                                            "80 x 25 Zeichen, es hat 40 x 10.", ""}))
      << pane->Capture();
  // Past the welcome box, whose end flushes what was typed during it.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  ASSERT_TRUE(pane->Type("X"));
  ASSERT_TRUE(pane->SendKeys({"C-c"}));
  EXPECT_EQ(pane->Finish(), kExitCancelled);
  ExpectTerminalAsFound(*pane);
  // The cancel message, as lines on the cleared terminal.
  EXPECT_EQ(Trimmed(pane->Rows())[0], "Die Installation wurde durch den Benutze")
      << pane->Capture();
}

TEST_F(TerminalE2eTest, KeysTypedWhileTooSmallReachTheDialogOnceLargeEnough) {
  auto pane = Start(Window(70, 20));
  ASSERT_TRUE(pane->Shows("70 x 20")) << pane->Capture();
  // Past the welcome box, whose end flushes what was typed during it.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  ASSERT_TRUE(pane->SendKeys({"End", "X"}));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_TRUE(pane->Resize(80, 25));
  ASSERT_TRUE(pane->Shows("Pfad:C:\\TALVEK\\X_")) << pane->Capture();
  ASSERT_TRUE(pane->SendKeys({"C-c"}));
  EXPECT_EQ(pane->Finish(), kExitCancelled);
}

// What the start warns about stands on the terminal until a key is pressed (or 3 s pass), which
// the first screen takes no notice of; once the program ends it is told again below its screen.
TEST_F(TerminalE2eTest, TheStartsWarningsStandBeforeTheFirstScreenAndComeAgainAtTheEnd) {
  auto pane = Start({}, {"--drive", "D=" + (Root() / "fehlt").string(), "--cd", "C:\\NICHTDA",
                         "--program", "A:\\EINRICHT.EXE"});
  // Each by its start: the pane is 80 columns wide, and a long path is cut.
  const std::string drive = "einricht: warning: drive D: ";
  const std::string start = "einricht: warning: --cd C:\\NICHTDA: the directory does not exist";
  ASSERT_TRUE(pane->Shows("the setup starts at a key")) << pane->Capture();
  const std::string shown = pane->Capture();
  EXPECT_NE(shown.find(drive), std::string::npos) << shown;
  EXPECT_NE(shown.find(start.substr(0, 80)), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Willkommen"), std::string::npos) << shown;
  ASSERT_TRUE(pane->SendKeys({"Enter"}));
  ASSERT_TRUE(pane->Shows("Willkommen zur Installation", std::chrono::milliseconds(2500)))
      << pane->Capture();
  ASSERT_TRUE(pane->Shows("Pfad:C:\\TALVEK\\_")) << pane->Capture();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(pane->Shows("Pfad:C:\\TALVEK\\_", std::chrono::milliseconds(0)))
      << "the key that ended the warnings answered the path dialog\n"
      << pane->Capture();
  ASSERT_TRUE(pane->SendKeys({"C-c"}));
  EXPECT_EQ(pane->Finish(), kExitCancelled);
  ExpectTerminalAsFound(*pane);
  const std::string told = pane->File("err");
  EXPECT_NE(told.find(drive), std::string::npos) << told;
  EXPECT_NE(told.find("fehlt does not exist; the drive is not ready"), std::string::npos) << told;
  EXPECT_NE(told.find(start), std::string::npos) << told;
}

// The 25 rows of the last dump in a screen file.
std::vector<std::string> LastScreen(const fs::path& screen_file) {
  std::ifstream in(screen_file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::size_t last = 0;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind("screen ", 0) == 0) last = i;
  if (last + 26 > lines.size()) return {};
  return Trimmed(std::vector<std::string>(lines.begin() + last + 1, lines.begin() + last + 26));
}

TEST_F(TerminalE2eTest, AChildGetsTheTerminalAndTheScreenComesBackWhole) {
  // The screen the installation ends with, from a headless run of an untouched copy.
  const fs::path copy = Root() / "copy";
  fs::copy(Demo(), copy, fs::copy_options::recursive);
  std::ofstream(Root() / "install.keys") << "<Return> <Return> <Esc> <Return>";
  testing::ToolResult headless = testing::RunTool(
      {EINRICHT_BINARY, "--drive", "A=" + (copy / "A").string(), "--drive",
       "C=" + (copy / "C").string(), "--cd", "A:\\", "--program", "A:\\EINRICHT.EXE", "--keys",
       (Root() / "install.keys").string(), "--screen", (Root() / "screen.txt").string()});
  ASSERT_EQ(headless.status, 0) << headless.output;
  const std::vector<std::string> expected = LastScreen(Root() / "screen.txt");
  ASSERT_EQ(expected.size(), 25u);

  // The font archive clears the screen, writes in its middle and reads a line.
  const std::string here = Root().string();
  PrependToScript("A/PACK.EXE", "stty -a > '" + here + "/child.stty'\n" +
                                    "printf '\\033[2J\\033[12;30HKIND: Taste?'\n" +
                                    "read -r answer\n" + "printf '%s' \"$answer\" > '" + here +
                                    "/child.key'\n");
  auto pane = Start({});
  std::vector<ScreenStep> steps = InstallSteps();
  steps.push_back({"KIND: Taste?", {}});
  Drive(*pane, steps);
  std::ifstream child_modes(Root() / "child.stty");
  EXPECT_EQ(testing::TerminalModes(std::string(std::istreambuf_iterator<char>(child_modes), {})),
            testing::TerminalModes(pane->File("before")))
      << "the child gets the terminal as the shell had it";
  ASSERT_TRUE(pane->Type("j"));
  ASSERT_TRUE(pane->SendKeys({"Enter"}));
  ASSERT_TRUE(pane->Shows("Das System ist fertig installiert!")) << pane->Capture();
  EXPECT_EQ(pane->Finish(), kExitFinished);
  std::ifstream key(Root() / "child.key");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(key), {}), "j");
  EXPECT_EQ(pane->Rows(), expected) << pane->Capture();
  ExpectTerminalAsFound(*pane);
}

TEST_F(TerminalE2eTest, ASuspendKeyDoesNotLeaveAChildStopped) {
  // Nothing would continue a stopped child: the setup waits for it without job control.
  PrependToScript("A/PACK.EXE", "printf 'KIND: schlafe\\n'\nsleep 2\n");
  auto pane = Start({});
  std::vector<ScreenStep> steps = InstallSteps();
  steps.push_back({"KIND: schlafe", {}});
  Drive(*pane, steps);
  ASSERT_TRUE(pane->SendKeys({"C-z"}));
  ASSERT_TRUE(pane->Shows("Das System ist fertig installiert!", std::chrono::seconds(20)))
      << pane->Capture();
  EXPECT_EQ(pane->Finish(), kExitFinished);
  ExpectTerminalAsFound(*pane);
}

}  // namespace
}  // namespace einricht::e2e

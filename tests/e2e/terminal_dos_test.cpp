// DOS programs on a real terminal (a tmux pane) with the real DOS engine: their screen shows in
// place of the setup's, cell for cell with its colours, the keys typed reach them, the
// recording holds their frames, and Ctrl-C during one cancels the installation.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_world.h"
#include "e2e/terminal_fixture.h"
#include "platform/exit_codes.h"
#include "support/dos_programs.h"
#include "support/host_files.h"

namespace einricht::e2e {
namespace {

namespace fs = std::filesystem;
using testing::DosProgram;

class TerminalDosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_DOS();
    if (!testing::TmuxAvailable()) GTEST_SKIP() << "no tmux";
    world_.MakeDosDemoWorld(testing::DosProgramsDirectory());
    fs::create_directories(private_base_);
  }
  std::unique_ptr<testing::TmuxPane> Start(testing::PaneOptions options = {},
                                           const std::vector<std::string>& more = {}) {
    options.environment.push_back("TMPDIR=" + private_base_.string());
    std::vector<std::string> command = {EINRICHT_BINARY,
                                        "--drive",
                                        "A=" + world_.Drive('A').string(),
                                        "--drive",
                                        "C=" + world_.Drive('C').string(),
                                        "--cd",
                                        "A:\\",
                                        "--program",
                                        "A:\\EINRICHT.EXE",
                                        "--record",
                                        cast_.string(),
                                        "--trace",
                                        trace_.string()};
    command.insert(command.end(), more.begin(), more.end());
    return std::make_unique<testing::TmuxPane>(command, options);
  }
  std::string Replayed(const char* how) const {
    const testing::ToolResult replayed =
        testing::RunTool({"/usr/bin/python3", EINRICHT_SOURCE_DIR "/tests/e2e/replay_recording.py",
                          how, cast_.string()});
    EXPECT_EQ(replayed.status, 0) << replayed.output;
    return replayed.output;
  }
  std::vector<std::string> Trace() const {
    std::vector<std::string> lines;
    std::ifstream in(trace_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  E2eWorld world_;
  const fs::path private_base_ = world_.Root() / "tmp";
  const fs::path cast_ = world_.Root() / "session.cast";
  const fs::path trace_ = world_.Root() / "trace.txt";
};

TEST_F(TerminalDosTest, TheDosProgramsScreenShowsLiveAndTheKeysTypedReachIt) {
  // Garbage on the serial line first: the terminal stays intact through it.
  world_.WriteFile('A', "TALVEK/TEXTE/HANDBUCH/HANDBUCH.EXE", DosProgram("GARBAGE.COM"));
  world_.WriteFile('A', "TALVEK/TEXTE/TXT.EXE", DosProgram("BIOSTEXT.COM"));
  world_.WriteFile('A', "TALVEK/SYS/SYS.EXE", DosProgram("ASKDOS.COM"));
  auto pane = Start();
  Drive(*pane, InstallSteps());

  // Written through the BIOS: white on red at row 3 from column 5, in place of the setup's
  // screen, which shows nothing of its own meanwhile.
  ASSERT_TRUE(pane->RowIs(3, "    Achtung: Diskette 2 einlegen")) << pane->Capture();
  ASSERT_TRUE(pane->RowIs(5, "    Weiter mit einer Taste")) << pane->Capture();
  const auto looks = testing::LooksOf(pane->Capture(true));
  ASSERT_GE(looks.size(), 25u);
  ASSERT_GE(looks[2].size(), 32u);
  EXPECT_EQ(looks[2][4].BrightForeground(), 15);
  EXPECT_EQ(looks[2][4].background, 1);  // red is ANSI 1
  EXPECT_EQ(looks[2][31].background, 1);
  // The red ends with the text: a cell beyond it is in the capture only when it is not blank.
  EXPECT_TRUE(looks[2].size() <= 32 || looks[2][32].background != 1);
  for (int row : {1, 2, 4, 6, 24, 25}) EXPECT_EQ(pane->Row(row), "") << row;
  EXPECT_EQ(pane->Display("#{cursor_x},#{cursor_y}"), "26,4");
  ASSERT_TRUE(pane->SendKeys({"Space"}));

  // Asked through DOS: each program goes on where the one before left the cursor, on the page
  // as it left it (as on DOS), and the answer typed reaches it.
  ASSERT_TRUE(pane->RowIs(6, "Datei existiert. Überschreiben (J/N)?")) << pane->Capture();
  EXPECT_EQ(pane->Row(5), "    Weiter mit einer TasteUnsinn gesendet.");
  EXPECT_EQ(pane->Row(3), "    Achtung: Diskette 2 einlegen");
  ASSERT_TRUE(pane->Type("j"));
  ASSERT_TRUE(pane->Shows("Das System ist fertig installiert!")) << pane->Capture();
  EXPECT_EQ(pane->Finish(), kExitFinished) << pane->File("err");
  EXPECT_EQ(world_.ReadFile('C', "TALVEK/SYS/ANTWORT.TXT"), "j");
  const std::vector<std::string> trace = Trace();
  EXPECT_NE(std::find(trace.begin(), trace.end(),
                      "run C:\\TALVEK\\SYS\\SYS.EXE \"\" in C:\\TALVEK\\SYS -> 0"),
            trace.end());

  // The recording holds the frames as they were shown: replayed, they show its screens.
  const std::string replayed = Replayed("frames");
  for (const char* row : {"\n    Achtung: Diskette 2 einlegen\n", "\n    Weiter mit einer Taste\n",
                          "\nDatei existiert. Überschreiben (J/N)? j\n"}) {
    EXPECT_NE(replayed.find(row), std::string::npos) << row;
  }
  ExpectTerminalAsFound(*pane);
}

TEST_F(TerminalDosTest, AProgressBarDrawnIntoVideoMemoryShowsAsItGrows) {
  world_.WriteFile('A', "TALVEK/SYS/SYS.EXE", DosProgram("PROGRESS.COM"));
  auto pane = Start();
  Drive(*pane, InstallSteps());
  ASSERT_TRUE(pane->RowIs(11, std::string(19, ' ') + "Entpacke ARCHIV.DAT")) << pane->Capture();
  // Part of the bar first (the frame's shade beyond it), then the whole of it.
  ASSERT_TRUE(testing::WaitFor([&] {
    const std::string row = pane->Row(12);
    return row.find("█░") != std::string::npos;
  })) << pane->Capture();
  std::string whole = std::string(19, ' ');
  for (int cell = 0; cell < 40; ++cell) whole += "█";
  ASSERT_TRUE(pane->RowIs(12, whole)) << pane->Capture();
  const auto looks = testing::LooksOf(pane->Capture(true));
  ASSERT_GE(looks.size(), 12u);
  ASSERT_GE(looks[11].size(), 59u);
  EXPECT_EQ(looks[11][19].BrightForeground(), 11);  // yellow is bright ANSI 3
  EXPECT_EQ(looks[11][58].background, 4);           // blue is ANSI 4
  ASSERT_TRUE(pane->Shows("Das System ist fertig installiert!")) << pane->Capture();
  EXPECT_EQ(pane->Finish(), kExitFinished) << pane->File("err");
  ExpectTerminalAsFound(*pane);
}

TEST_F(TerminalDosTest, AChattyDosProgramsLastScreenIsExact) {
  // 1,000 numbered lines through 40h, 09h and 02h, each program then waiting for a key.
  const char* const programs[][2] = {{"TALVEK/TEXTE/TXT.EXE", "LINES.COM"},
                                     {"TALVEK/TEXTE/HANDBUCH/HANDBUCH.EXE", "LINESD.COM"},
                                     {"TALVEK/SYS/SYS.EXE", "LINESC.COM"}};
  for (const auto& [place, program] : programs) world_.WriteFile('A', place, DosProgram(program));
  auto pane = Start();
  Drive(*pane, InstallSteps());
  for (const auto& [place, program] : programs) {
    SCOPED_TRACE(program);
    ASSERT_TRUE(pane->RowIs(24, "Zeile 01000")) << pane->Capture();
    for (int row = 1; row <= 24; ++row) {
      char text[24];
      std::snprintf(text, sizeof text, "Zeile %05d", 976 + row);
      EXPECT_EQ(pane->Row(row), text) << row;
    }
    EXPECT_EQ(pane->Row(25), "");
    EXPECT_TRUE(
        testing::WaitFor([&] { return pane->Display("#{cursor_x},#{cursor_y}") == "0,24"; }));
    ASSERT_TRUE(pane->Type("x"));
    // The next program's screen comes only once this one ended.
    ASSERT_TRUE(testing::WaitFor([&] { return pane->Row(24) != "Zeile 01000"; }));
  }
  ASSERT_TRUE(pane->Shows("Das System ist fertig installiert!")) << pane->Capture();
  EXPECT_EQ(pane->Finish(), kExitFinished) << pane->File("err");
  ExpectTerminalAsFound(*pane);
}

// A key typed while the engine starts waits in the first program's keyboard buffer, as DOS
// keeps a key typed ahead. (The program asks in place of the archive that brings the tools, so
// the installation then ends for want of them.)
TEST_F(TerminalDosTest, AKeyTypedAheadOfTheFirstProgramReachesItsKeyWait) {
  world_.WriteFile('A', "TALVEK/TK.EXE", DosProgram("ASKDOS.COM"));
  auto pane = Start();
  Drive(*pane, InstallSteps());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(pane->Type("j"));
  EXPECT_EQ(pane->Finish(), kExitFailed) << pane->File("err");
  EXPECT_EQ(world_.ReadFile('C', "TALVEK/ANTWORT.TXT"), "j");
  const std::vector<std::string> trace = Trace();
  EXPECT_NE(std::find(trace.begin(), trace.end(), "run C:\\TALVEK\\TK.EXE \"\" in C:\\TALVEK -> 0"),
            trace.end());
  EXPECT_NE(Replayed("frames").find("\nDatei existiert. Überschreiben (J/N)? j\n"),
            std::string::npos);
  ExpectTerminalAsFound(*pane);
}

// No engine to run a DOS program: the status line says that it cannot be started, as it always
// did; why is in the trace, and on the terminal below the last screen once the program has given
// the terminal back, never drawn into the screen meanwhile nor into the recording.
TEST_F(TerminalDosTest, WhyADosProgramWasNotStartedIsToldAfterTheEnd) {
  testing::PaneOptions options;
  options.errors_shown = true;
  auto pane = Start(options, {"--dos-engine", "/nonexistent/dosbox"});
  Drive(*pane, InstallSteps());
  const std::string status = "Fehler:C:\\TALVEK\\TK.EXE kann nicht gestartet werden";
  const std::string told =
      "einricht: the DOS program C:\\TALVEK\\TK.EXE was not started: no DOS engine "
      "/nonexistent/dosbox";
  EXPECT_EQ(pane->Finish(), kExitFailed);
  ASSERT_TRUE(pane->Shows("einricht: ")) << pane->Capture();
  // Right below the status line, in one line the width of the terminal wraps.
  const std::vector<std::string> rows = pane->Rows();
  const auto status_row = std::find(rows.begin(), rows.end(), status);
  ASSERT_LT(status_row + 2, rows.end()) << pane->Capture();
  EXPECT_EQ(status_row[1] + status_row[2], told) << pane->Capture();
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                          [](const std::string& row) { return row.starts_with("einricht: "); }),
            1)
      << pane->Capture();
  const std::vector<std::string> trace = Trace();
  EXPECT_NE(std::find(trace.begin(), trace.end(),
                      "run C:\\TALVEK\\TK.EXE \"\" in C:\\TALVEK -> not started (5): no DOS "
                      "engine /nonexistent/dosbox"),
            trace.end());
  const std::string recorded = Replayed("text");
  EXPECT_NE(recorded.find("kann nicht gestartet werden"), std::string::npos);
  EXPECT_EQ(recorded.find("not started"), std::string::npos) << recorded;
  ExpectTerminalAsFound(*pane);
}

// The user's thinking is not the program's time: an answer given long after the child timeout
// still reaches the archive; a busy program that only looks for Esc is stopped at the timeout.
TEST_F(TerminalDosTest, TheChildTimeoutStopsWhileADosProgramWaitsForItsAnswer) {
  world_.WriteFile('A', "TALVEK/SYS/SYS.EXE", DosProgram("ASKDOS.COM"));
  auto pane = Start({}, {"--child-timeout", "3"});
  Drive(*pane, InstallSteps());
  // Below the archives' ten lines, which the page keeps.
  ASSERT_TRUE(pane->RowIs(11, "Datei existiert. Überschreiben (J/N)?")) << pane->Capture();
  std::this_thread::sleep_for(std::chrono::seconds(6));
  ASSERT_TRUE(pane->Type("j"));
  ASSERT_TRUE(pane->Shows("Das System ist fertig installiert!")) << pane->Capture();
  EXPECT_EQ(pane->Finish(), kExitFinished) << pane->File("err");
  EXPECT_EQ(world_.ReadFile('C', "TALVEK/SYS/ANTWORT.TXT"), "j");
  std::vector<std::string> trace = Trace();
  EXPECT_NE(std::find(trace.begin(), trace.end(),
                      "run C:\\TALVEK\\SYS\\SYS.EXE \"\" in C:\\TALVEK\\SYS -> 0"),
            trace.end());

  world_.WriteFile('A', "TALVEK/SYS/SYS.EXE", DosProgram("BUSY.COM"));
  fs::remove_all(world_.Drive('C') / "TALVEK");
  pane = Start({}, {"--child-timeout", "3"});
  Drive(*pane, InstallSteps());
  EXPECT_EQ(pane->Finish(), kExitFailed) << pane->File("err");
  EXPECT_TRUE(pane->Shows("Fehler:C:\\TALVEK\\SYS\\SYS.EXE lief zu lange und wurde abgebrochen"))
      << pane->Capture();
  trace = Trace();
  EXPECT_NE(std::find(trace.begin(), trace.end(),
                      "run C:\\TALVEK\\SYS\\SYS.EXE \"\" in C:\\TALVEK\\SYS -> timed out"),
            trace.end());
  ExpectTerminalAsFound(*pane);
}

// The DOS machine starts while the first screens are shown; one never used is stopped at the end
// with nothing left of it, and nothing it did is seen in the drives or the trace.
TEST_F(TerminalDosTest, TheMachineStartedWhileTheScreensShowAndNeverUsedLeavesNothing) {
  auto pane = Start();
  ASSERT_TRUE(pane->Shows("Pfad:C:\\TALVEK\\_")) << pane->Capture();
  ASSERT_TRUE(testing::WaitFor([&] { return testing::EnginesRunningBelow(private_base_) > 0; }));
  ASSERT_TRUE(pane->SendKeys({"C-c"}));
  EXPECT_EQ(pane->Finish(), kExitCancelled) << pane->File("err");
  EXPECT_EQ(testing::EnginesRunningBelow(private_base_), 0);
  EXPECT_TRUE(fs::is_empty(private_base_));
  EXPECT_TRUE(fs::is_empty(world_.Drive('C')));
  EXPECT_EQ(Trace(), (std::vector<std::string>{"wait 2000", "exit 2"}));
  ExpectTerminalAsFound(*pane);
}

TEST_F(TerminalDosTest, CtrlCDuringADosProgramCancelsTheInstallation) {
  world_.WriteFile('A', "TALVEK/SYS/SYS.EXE", DosProgram("SILENT.COM"));
  auto pane = Start();
  Drive(*pane, InstallSteps());
  ASSERT_TRUE(testing::WaitFor([&] {
    const std::vector<std::string> trace = Trace();
    return !trace.empty() && trace.back() == "chdir C:\\TALVEK\\SYS";
  }));
  ASSERT_TRUE(testing::WaitFor([&] { return testing::EnginesRunningBelow(private_base_) > 0; }));
  // Showing nothing new for 10 s while it waits for no key, it is said to run, on its status line.
  ASSERT_TRUE(testing::WaitFor([&] {
    return pane->Row(25).starts_with(" SYS.EXE läuft seit 0:") &&
           pane->Row(25).ends_with(" Min. und zeigt nichts Neues. Abbruch mit Strg+C.");
  })) << pane->Capture();
  ASSERT_TRUE(pane->SendKeys({"C-c"}));
  EXPECT_EQ(pane->Finish(), kExitCancelled) << pane->File("err");
  EXPECT_TRUE(pane->Shows("Die Installation wurde durch den Benutzer abgebrochen!"))
      << pane->Capture();
  const std::vector<std::string> trace = Trace();
  ASSERT_GE(trace.size(), 3u);
  EXPECT_EQ(trace[trace.size() - 3], "chdir C:\\TALVEK\\SYS");
  EXPECT_EQ(trace[trace.size() - 2],
            "run C:\\TALVEK\\SYS\\SYS.EXE \"\" in C:\\TALVEK\\SYS -> cancelled");
  EXPECT_EQ(trace.back(), "exit 2");
  EXPECT_EQ(testing::EnginesRunningBelow(private_base_), 0);
  EXPECT_TRUE(fs::is_empty(private_base_));
  ExpectTerminalAsFound(*pane);
}

// Headless with its standard output on a terminal, a DOS program's output is shown there with
// its control characters as escapes: the terminal stays the user's.
TEST_F(TerminalDosTest, HeadlessADosProgramsOutputCannotTakeTheTerminalOver) {
  world_.WriteFile('A', "TALVEK/TEXTE/TXT.EXE", DosProgram("ESCAPES.COM"));
  testing::WriteHostFile(world_.Root() / "keys", "<Return> <Up> <Return> <Esc> <Return>");
  testing::PaneOptions options;
  options.environment.push_back("TMPDIR=" + private_base_.string());
  testing::TmuxPane pane(
      {EINRICHT_BINARY, "--drive", "A=" + world_.Drive('A').string(), "--drive",
       "C=" + world_.Drive('C').string(), "--cd", "A:\\", "--program", "A:\\EINRICHT.EXE", "--keys",
       (world_.Root() / "keys").string(), "--trace", trace_.string()},
      options);
  ASSERT_TRUE(pane.Started());
  // A clipboard write would make a buffer of tmux's own; the engine's start leaves time for this.
  pane.Tmux({"set-option", "-g", "set-clipboard", "on"});
  const std::string title = pane.Display("#{pane_title}");
  EXPECT_EQ(pane.Finish(), kExitFinished) << pane.File("err");
  EXPECT_TRUE(
      pane.Shows("\\x1b]0;UEBERNOMMEN\\x07\\x1b]52;c;aGFsbG8=\\x07\\x1b[?1049h\\x1b[?1000h"
                 "fertig"))
      << pane.Capture();
  EXPECT_EQ(pane.Display("#{pane_title}"), title);
  EXPECT_EQ(pane.Display("#{alternate_on}"), "0");
  EXPECT_EQ(pane.Display("#{mouse_any_flag}#{mouse_standard_flag}#{mouse_button_flag}"), "000");
  EXPECT_EQ(pane.Tmux({"list-buffers"}).output, "");
  EXPECT_EQ(Trace().back(), "exit 0");
}

TEST_F(TerminalE2eTest, CtrlCDuringAHostChildCancelsTheInstallation) {
  const std::string here = Root().string();
  PrependToScript("A/PACK.EXE", "printf 'KIND: schlafe\\n'\nsleep 60\n");
  AppendToScript("A/PACK.EXE", "touch '" + here + "/after-the-child'\n");
  auto pane = Start({});
  std::vector<ScreenStep> steps = InstallSteps();
  steps.push_back({"KIND: schlafe", {"C-c"}});
  Drive(*pane, steps);
  EXPECT_EQ(pane->Finish(), kExitCancelled) << pane->File("err");
  EXPECT_TRUE(pane->Shows("Die Installation wurde durch den Benutzer abgebrochen!"))
      << pane->Capture();
  EXPECT_FALSE(fs::exists(Root() / "after-the-child"));
  ExpectTerminalAsFound(*pane);
}

// A host child after a DOS child runs below the setup's screen, as host children always did:
// the DOS program's page, which the setup put on show for the child, is kept for the next DOS
// program, not shown under the host child.
TEST_F(TerminalE2eTest, AHostChildAfterADosChildRunsBelowTheSetupsScreen) {
  SKIP_WITHOUT_DOS();
  testing::WriteHostFile(Demo() / "A/TALVEK/SYS/SYS.EXE", DosProgram("ASKDOS.COM"));
  PrependToScript("A/PACK.EXE", "printf 'KIND: schlafe\\n'\nsleep 2\n");
  auto pane = Start({});
  std::vector<ScreenStep> steps = InstallSteps();
  steps.push_back({"Datei existiert. Überschreiben (J/N)?", {"j"}});
  Drive(*pane, steps);
  ASSERT_TRUE(pane->Shows("KIND: schlafe")) << pane->Capture();
  const std::string during = pane->Capture();
  EXPECT_NE(during.find("Kopiere A:\\PACK.EXE"), std::string::npos) << during;
  EXPECT_EQ(during.find("Datei existiert."), std::string::npos) << during;
  ASSERT_TRUE(pane->Shows("Das System ist fertig installiert!")) << pane->Capture();
  EXPECT_EQ(pane->Finish(), kExitFinished) << pane->File("err");
  ExpectTerminalAsFound(*pane);
}

}  // namespace
}  // namespace einricht::e2e

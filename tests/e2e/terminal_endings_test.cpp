// The terminal is left usable whatever ends the program: each of its endings, a terminating
// signal, a crash. The shell gets its modes back as it had them and a visible cursor, and the
// program's last screen stays readable above it.
#include <signal.h>

#include <functional>
#include <string>
#include <vector>

#include "e2e/terminal_fixture.h"

#include "platform/exit_codes.h"

namespace einricht::e2e {
namespace {

struct EndingCase {
  const char* name;
  std::function<void(TerminalE2eTest&)> prepare;
  std::vector<std::string> arguments;
  std::vector<std::string> environment;
  std::vector<ScreenStep> steps;
  int signal_number;       // sent once the last step's text is shown; 0: none
  int exit_status;         // as the shell sees it; -1: any failure
  const char* last_words;  // still on the screen afterwards, its top row where it can be
};

void PrintTo(const EndingCase& c, std::ostream* out) {
  *out << c.name;
}

void Nothing(TerminalE2eTest&) {}

std::vector<ScreenStep> InstallThen(const std::vector<ScreenStep>& more) {
  std::vector<ScreenStep> steps = InstallSteps();
  steps.insert(steps.end(), more.begin(), more.end());
  return steps;
}

const std::vector<ScreenStep> kAtThePathDialog = {{"Pfad:C:\\TALVEK\\_", {}}};

class TerminalEndingsTest : public TerminalE2eTest,
                            public ::testing::WithParamInterface<EndingCase> {};

const EndingCase kEndings[] = {
    {"Finished",
     Nothing,
     TerminalE2eTest::kFromDiskette,
     {},
     InstallThen({{"Das System ist fertig installiert!", {}}}),
     0,
     0,
     "Das System ist fertig installiert!"},
    {"CancelledAtTheSummary",
     Nothing,
     TerminalE2eTest::kFromDiskette,
     {},
     {{"Pfad:C:\\TALVEK\\_", {"Enter"}},
      {"Epson T-750/1000", {"Enter"}},
      {"ausgewählt", {"Escape"}},
      {"Sie haben folgende Auswahl getroffen:", {"C-x"}}},
     0,
     2,
     "Die Installation wurde durch den Benutzer abgebrochen!"},
    {"CancelledByCtrlCInThePrinterList",
     Nothing,
     TerminalE2eTest::kFromDiskette,
     {},
     {{"Pfad:C:\\TALVEK\\_", {"Enter"}}, {"Epson T-750/1000", {"C-c"}}},
     0,
     2,
     "Die Installation wurde durch den Benutzer abgebrochen!"},
    {"FailedOnAMissingDataFile",
     [](TerminalE2eTest& test) { test.InstallHeadless(); },
     {"--cd", "C:\\TALVEK", "--program", "C:\\WEG\\EINRICHT.EXE"},
     {},
     {{"Bitte drücken Sie eine Taste", {"Space"}}},
     0,
     1,
     "Das Anwendungsprogramm kann leider nicht gestartet werden."},
    {"RunTimeIoCheck",
     // The font tool moves the installation away, so the change back into it fails.
     [](TerminalE2eTest& test) {
       test.AppendToScript(
           "A/TALVEK/TK.EXE",
           "cat > 'TYPSTART.EXE' <<'WEG'\n#!/bin/sh\nmv \"$PWD\" \"$PWD-weg\"\nWEG\n"
           "chmod +x 'TYPSTART.EXE'\n");
     },
     TerminalE2eTest::kFromDiskette,
     {},
     InstallSteps(),
     0,
     3,
     "E/A-Fehler 3 beim Verzeichniswechsel, das Programm wird beendet."},
    {"Terminated",
     Nothing,
     TerminalE2eTest::kFromDiskette,
     {},
     kAtThePathDialog,
     SIGTERM,
     128 + SIGTERM,
     "das Programmsystem installiert werden soll!"},
    {"HungUp",
     Nothing,
     TerminalE2eTest::kFromDiskette,
     {},
     kAtThePathDialog,
     SIGHUP,
     128 + SIGHUP,
     "das Programmsystem installiert werden soll!"},
    {"Crashed",
     Nothing,
     TerminalE2eTest::kFromDiskette,
     {"EINRICHT_TEST_CRASH=1"},
     kAtThePathDialog,
     SIGUSR1,
     -1,
     "das Programmsystem installiert werden soll!"},
};

TEST_P(TerminalEndingsTest, LeaveTheTerminalUsable) {
  const EndingCase& c = GetParam();
  c.prepare(*this);
  testing::PaneOptions options;
  options.environment = c.environment;
  auto pane = Start(options, c.arguments);
  Drive(*pane, c.steps);
  if (c.signal_number != 0) {
    ASSERT_EQ(kill(pane->ProgramPid(), c.signal_number), 0);
  }
  int status = pane->Finish();
  if (c.exit_status >= 0) {
    EXPECT_EQ(status, c.exit_status) << pane->File("err");
  } else {
    EXPECT_GT(status, 0);
  }
  ExpectTerminalAsFound(*pane);
  EXPECT_TRUE(pane->Shows(c.last_words, std::chrono::seconds(1))) << pane->Capture();
}

// What the program did not expect (here std::terminate, provoked by the test hook) still leaves
// the terminal as found, says so on standard error and ends with 70.
TEST_F(TerminalE2eTest, AnInternalErrorRestoresTheTerminalAndEndsWith70) {
  testing::PaneOptions options;
  options.environment = {"EINRICHT_TEST_CRASH=terminate"};
  auto pane = Start(options);
  Drive(*pane, kAtThePathDialog);
  ASSERT_EQ(kill(pane->ProgramPid(), SIGUSR1), 0);
  EXPECT_EQ(pane->Finish(), kExitInternalError) << pane->File("err");
  EXPECT_EQ(pane->File("err").rfind("einricht: internal error: ", 0), 0u) << pane->File("err");
  ExpectTerminalAsFound(*pane);
  EXPECT_TRUE(pane->Shows("das Programmsystem installiert werden soll!", std::chrono::seconds(1)))
      << pane->Capture();
}

// A terminal type the program cannot use is a wrong option told in one line, the name shown
// with its control characters escaped; the terminal is not touched.
TEST_F(TerminalE2eTest, AnUnknownTerminalTypeIsOneEscapedLine) {
  testing::PaneOptions options;
  options.term = "bogus\x1b]2;x\x07";
  auto pane = Start(options);
  EXPECT_EQ(pane->Finish(), kExitWrongOptions) << pane->File("err");
  EXPECT_EQ(pane->File("err"),
            "einricht: the terminal type \"bogus\\x1b]2;x\\x07\" is unknown (use --keys FILE to "
            "run without a terminal)\nTry 'einricht --help'.\n");
  ExpectTerminalAsFound(*pane);
}

INSTANTIATE_TEST_SUITE_P(Endings, TerminalEndingsTest, ::testing::ValuesIn(kEndings),
                         [](const ::testing::TestParamInfo<EndingCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace einricht::e2e

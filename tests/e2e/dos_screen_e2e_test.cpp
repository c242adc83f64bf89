// The real binary with DOS programs that show a screen and ask, run headless by the real DOS
// engine: the key script answers them, screen dumps show their screen, their output comes as
// written, an empty script stops them, and garbage on the serial line harms nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/e2e_world.h"
#include "support/dos_programs.h"

namespace einricht::e2e {
namespace {

using testing::DosProgram;
using testing::DosProgramsDirectory;

const std::vector<std::string> kFromTheDiskette = {"--cd", "A:\\", "--program", "A:\\EINRICHT.EXE"};
// The installation's questions answered; SYS.EXE, an archive, is the program under test.
constexpr char kInstallKeys[] = "<Return> <Up> <Return> <Esc> <Return> ";
constexpr char kQuestion[] = "Datei existiert. Überschreiben (J/N)?";
// The archives before SYS.EXE leave their lines on the page, as on DOS: the question follows.
const std::vector<std::string> kLinesBefore = {"PROGRAMM.DAT entpackt", "TALVEK.EXE entpackt",
                                               "ANLAGE.EXE entpackt",   "TYPSTART.EXE entpackt",
                                               "BRIEF.TXT entpackt",    "EINLADNG.TXT entpackt",
                                               "REZEPT.TXT entpackt",   "INHALT.TXT entpackt",
                                               "KAPITEL1.TXT entpackt", "KAPITEL2.TXT entpackt"};
constexpr int kQuestionRow = 11;

class DosScreenE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_DOS();
    world_.MakeDosDemoWorld(DosProgramsDirectory());
    std::filesystem::create_directories(private_base_);
    ::setenv("TMPDIR", private_base_.c_str(), 1);
  }
  void TearDown() override { ::unsetenv("TMPDIR"); }
  RunResult Install(const std::string& program, const std::string& keys,
                    std::vector<std::string> options = {}) {
    world_.WriteFile('A', "TALVEK/SYS/SYS.EXE", DosProgram(program));
    options.insert(options.begin(), kFromTheDiskette.begin(), kFromTheDiskette.end());
    return world_.Run(kInstallKeys + keys, options);
  }

  E2eWorld world_;
  const std::filesystem::path private_base_ = world_.Root() / "tmp";
};

TEST_F(DosScreenE2eTest, TheKeyScriptAnswersTheQuestionOfADosProgram) {
  struct Case {
    const char* program;
    const char* answer;  // the key typed
    const char* level;   // its errorlevel
  };
  const Case cases[] = {
      {"ASKDOS.COM", "\"j\"", "0"},   // read through DOS
      {"ASKBIOS.COM", "\"n\"", "1"},  // read through the BIOS
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const RunResult result = Install(c.program, std::string("<screen> ") + c.answer);
    ASSERT_EQ(result.exit_code, 0) << result.TraceText() << result.output;
    EXPECT_EQ(world_.ReadFile('C', "TALVEK/SYS/ANTWORT.TXT"), std::string(1, c.answer[1]));
    EXPECT_EQ(result.TraceStarting("run C:\\TALVEK\\SYS\\SYS.EXE").front(),
              std::string("run C:\\TALVEK\\SYS\\SYS.EXE \"\" in C:\\TALVEK\\SYS -> ") + c.level);
    // The dump at its key wait shows its own screen, the cursor behind the question, which
    // follows the lines of the DOS programs before it: page 1 keeps them, as on DOS.
    const ScreenDump& asked = result.screens.front();
    for (std::size_t row = 0; row < kLinesBefore.size(); ++row)
      EXPECT_EQ(asked.RowText(static_cast<int>(row) + 1), kLinesBefore[row]);
    EXPECT_EQ(asked.RowText(kQuestionRow), kQuestion);
    EXPECT_EQ(asked.column, 39);
    EXPECT_EQ(asked.row, kQuestionRow);
    EXPECT_TRUE(asked.cursor_visible);
    // What it wrote through DOS reaches standard output, the key DOS echoed (or the program
    // wrote) after the question; the setup's screen is back at the end.
    EXPECT_NE(result.output.find(std::string(kQuestion) + " " + (c.answer + 1)[0] + "\n"),
              std::string::npos)
        << result.output;
    EXPECT_TRUE(result.Last().Contains("fertig")) << result.Last().RowText(24);
  }
}

TEST_F(DosScreenE2eTest, ScreenDumpsOnEveryWaitShowTheDosProgramsScreen) {
  const RunResult result = Install("ASKDOS.COM", "\"j\"", {"--screen-on-wait"});
  ASSERT_EQ(result.exit_code, 0) << result.TraceText();
  int shown = 0;
  for (const ScreenDump& screen : result.screens)
    shown += screen.RowText(kQuestionRow) == kQuestion;
  EXPECT_EQ(shown, 1);
}

TEST_F(DosScreenE2eTest, AScriptWithoutKeysForTheDosProgramEndsTheRunAndStopsIt) {
  const RunResult result = Install("ASKBIOS.COM", "");
  EXPECT_EQ(result.exit_code, 65) << result.TraceText() << result.output;
  EXPECT_EQ(result.Last().RowText(kQuestionRow), kQuestion);
  EXPECT_EQ(result.trace.back(), "exit 65");
  EXPECT_EQ(testing::EnginesRunningBelow(private_base_), 0);
  EXPECT_TRUE(std::filesystem::is_empty(private_base_));
}

TEST_F(DosScreenE2eTest, EveryLineOfAChattyDosProgramArrivesAndItsLastScreenIsExact) {
  // 1,000 numbered lines, then a key wait; each scroll changes single cells of the page.
  for (const char* program : {"LINES.COM", "LINESD.COM", "LINESC.COM"}) {
    SCOPED_TRACE(program);
    const RunResult result = Install(program, "<screen> \"x\"");
    ASSERT_EQ(result.exit_code, 0) << result.TraceText();
    std::size_t at = 0;
    for (int line = 1; line <= 1000; ++line) {
      char text[24];
      std::snprintf(text, sizeof text, "Zeile %05d", line);
      const std::size_t before = at;
      at = result.output.find(text, at);
      ASSERT_NE(at, std::string::npos)
          << "line " << line << " is missing: " << result.output.substr(before, 80);
    }
    const ScreenDump& last = result.screens.front();
    for (int row = 1; row <= 24; ++row) {
      char text[24];
      std::snprintf(text, sizeof text, "Zeile %05d", 976 + row);
      EXPECT_EQ(last.RowText(row), text) << "row " << row;
    }
    EXPECT_EQ(last.RowText(25), "");
    EXPECT_EQ(last.row, 25);
    EXPECT_EQ(last.column, 1);
  }
}

// The installation's answers as a file; the twin's keys type what the answers type.
constexpr char kInstallAnswers[] = "path = C:\\TALVEK\nprinters = 7\n";
constexpr char kInstallAnswersTwin[] =
    "<Home> <Del> <Del> <Del> <Del> <Del> <Del> <Del> <Del> <Del> <Del> \"C:\\TALVEK\" <Return> "
    "<Down> <Down> <Down> <Down> <Down> <Down> <Return> <Esc> <Return> ";

TEST_F(DosScreenE2eTest, DosKeysAnswerTheQuestionOfADosProgramAsTheirKeyScriptTwin) {
  world_.WriteFile('A', "TALVEK/SYS/SYS.EXE", DosProgram("ASKBIOS.COM"));
  const RunResult answered =
      world_.RunAnswers(std::string(kInstallAnswers) + "dos-keys = n\n", kFromTheDiskette);
  ASSERT_EQ(answered.exit_code, 0) << answered.TraceText() << answered.output;
  EXPECT_EQ(world_.ReadFile('C', "TALVEK/SYS/ANTWORT.TXT"), "n");
  EXPECT_EQ(answered.TraceStarting("run C:\\TALVEK\\SYS\\SYS.EXE").front(),
            "run C:\\TALVEK\\SYS\\SYS.EXE \"\" in C:\\TALVEK\\SYS -> 1");

  E2eWorld twin_world;
  twin_world.MakeDosDemoWorld(DosProgramsDirectory());
  twin_world.WriteFile('A', "TALVEK/SYS/SYS.EXE", DosProgram("ASKBIOS.COM"));
  const RunResult keyed =
      twin_world.Run(std::string(kInstallAnswersTwin) + "\"n\"", kFromTheDiskette);
  EXPECT_EQ(answered.trace, keyed.trace);

  // Without them the question ends the run, naming the answer it needs.
  const RunResult unanswered = world_.RunAnswers(kInstallAnswers, kFromTheDiskette);
  EXPECT_EQ(unanswered.exit_code, 65) << unanswered.TraceText() << unanswered.output;
  EXPECT_EQ(unanswered.Last().RowText(kQuestionRow), kQuestion);
  EXPECT_NE(unanswered.output.find("einricht: the answers have no \"dos-keys\" for the key a DOS "
                                   "program waits for\n"),
            std::string::npos)
      << unanswered.output;
  EXPECT_EQ(testing::EnginesRunningBelow(private_base_), 0);
}

TEST_F(DosScreenE2eTest, AGraphicsScreenIsSaidInOneLineAndTheQuestionAfterItIsShownAndAnswered) {
  const RunResult result = Install("GRAPHICS.COM", "<screen> <Return> <screen> \"j\"");
  ASSERT_EQ(result.exit_code, 0) << result.TraceText() << result.output;
  ASSERT_GE(result.screens.size(), 2u);
  EXPECT_EQ(result.screens[0].RowText(13),
            "    Das Programm zeigt eine Grafik, die hier nicht dargestellt werden kann.");
  EXPECT_FALSE(result.screens[0].cursor_visible);
  EXPECT_EQ(result.screens[1].RowText(1), "Weiter (J/N)?");
  EXPECT_EQ(result.screens[1].RowText(13), "");
  EXPECT_EQ(result.TraceStarting("run C:\\TALVEK\\SYS\\SYS.EXE").front(),
            "run C:\\TALVEK\\SYS\\SYS.EXE \"\" in C:\\TALVEK\\SYS -> 0");
}

TEST_F(DosScreenE2eTest, GarbageOnTheSerialLineLeavesTheInstallationGoingOn) {
  const RunResult result = Install("GARBAGE.COM", "");
  ASSERT_EQ(result.exit_code, 0) << result.TraceText() << result.output;
  EXPECT_EQ(result.TraceStarting("run C:\\TALVEK\\SYS\\SYS.EXE").front(),
            "run C:\\TALVEK\\SYS\\SYS.EXE \"\" in C:\\TALVEK\\SYS -> 0");
  EXPECT_NE(result.output.find("Unsinn gesendet."), std::string::npos) << result.output;
  // Nothing of it reached our output raw.
  EXPECT_EQ(result.output.find("\x1b["), std::string::npos);
  EXPECT_TRUE(result.Last().Contains("fertig"));
}

}  // namespace
}  // namespace einricht::e2e

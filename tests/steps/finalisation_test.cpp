// The runs of the configuration and font tools (programs, tails, working directories) and the
// closing messages.
#include "steps/finalisation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "services/endings.h"
#include "shared/program_state.h"
#include "steps/step_world.h"
#include "support/dos_wrapper.h"

namespace einricht::testing {
namespace {

namespace fs = std::filesystem;

// Runs the closing step with small stub tools on the world's drive C and reads the outcome from
// the traced program runs, the current directory and the screen. A fresh installation calls
// ANLAGE.EXE with /new, then again with /printer, then typstart.exe, and writes its closing
// message after a disk reset. The tests vary the number of users, the mode and the point of
// failure. Two wrappers put themselves into platform.dos for their lifetime to refuse a program or
// a disk reset, so they have to be declared after the world they wrap.
PrinterSet SetOf(std::initializer_list<PrinterType> types) {
  PrinterSet set;
  for (PrinterType type : types) set.Add(type);
  return set;
}

// The installed tools, and a user directory for each user.
void InstallTools(TestWorld& world, const std::string& host_directory, int users) {
  // The files are stored in capitals while the step asks for anlage.exe and typstart.exe in small
  // letters in later runs, so the lookup has to ignore case.
  WriteProgram(world, 'C', host_directory + "/ANLAGE.EXE", "exit 0");
  WriteProgram(world, 'C', host_directory + "/TYPSTART.EXE", "exit 0");
  // A count of 0 makes no user directory. A test can also make fewer than it later names to the
  // step, which leaves one missing.
  for (int i = 1; i <= users; ++i)
    fs::create_directories(world.Drive('C') / host_directory / ("USER_" + std::to_string(i)));
}

// The start directory appears in the trace of a run that no change of directory precedes.
WorldOptions StartingIn(const char* directory) {
  WorldOptions options;
  options.start_directory = directory;
  return options;
}

std::string CurrentDirectory() {
  std::string directory;
  // Drive 0 is the current drive in DOS calls, so the answer also tells which drive the step ended
  // on.
  platform.dos->CurrentDirectory(0, directory);
  return directory;
}

TEST(FinishInstallationTest, OneUserRunsEveryToolInTheProgramDirectory) {
  TestWorld world(StartingIn("C:\\"));
  InstallTools(world, "TALVEK", 0);
  std::string after;
  EXPECT_EQ(world.Run([&] {
    FinishInstallation("C:\\TALVEK\\", SetOf({1, 3}), InstallMode::kFreshInstallation, 1);
    after = CurrentDirectory();
  }),
            std::nullopt);

  // The printer tail has seven flags, type 1 on the left, so {1, 3} becomes 1010000. The /new tail
  // passes the program directory with its closing backslash, while the traced working directory
  // has none.
  EXPECT_EQ(TraceOf(world, "run"),
            (std::vector<std::string>{
                "run C:\\TALVEK\\ANLAGE.EXE \" /new C:\\TALVEK\\\" in C:\\TALVEK -> 0",
                "run C:\\TALVEK\\anlage.exe \" /printer 1010000\" in C:\\TALVEK -> 0",
                "run C:\\TALVEK\\typstart.exe \"\" in C:\\TALVEK -> 0",
            }));
  EXPECT_EQ(after, "C:\\TALVEK");
  EXPECT_EQ(world.RowText(1), "Das System ist fertig installiert!");
  EXPECT_EQ(world.RowText(2), "Sie können das Programm durch Eingabe von");
  EXPECT_EQ(world.RowText(3), "TALVEK Return-Taste starten.");
  EXPECT_EQ(world.RowText(4), "");
}

TEST(FinishInstallationTest, SeveralUsersRunInTheirOwnDirectories) {
  // Starting on drive A shows that the step changes the drive as well as the directory before its
  // first run.
  TestWorld world(StartingIn("A:\\"));
  InstallTools(world, "TALVEK", 3);
  std::string after;
  EXPECT_EQ(world.Run([&] {
    FinishInstallation("C:\\TALVEK\\", SetOf({1, 2, 3, 4, 5, 6, 7}),
                       InstallMode::kFreshInstallation, 3);
    after = CurrentDirectory();
  }),
            std::nullopt);

  std::vector<std::string> expected;
  // Runs are grouped by task and not by user: /new for users 1 to 3, then /printer for 1 to 3,
  // then a single typstart.exe in USER_1, seven in all. With several users /new gets a second
  // path, the user's own directory.
  for (int i = 1; i <= 3; ++i) {
    const std::string n = std::to_string(i);
    expected.push_back("run C:\\TALVEK\\ANLAGE.EXE \" /new C:\\TALVEK\\ C:\\TALVEK\\USER_" + n +
                       "\\\" in C:\\TALVEK\\USER_" + n + " -> 0");
  }
  for (int i = 1; i <= 3; ++i)
    expected.push_back("run C:\\TALVEK\\ANLAGE.EXE \" /printer 1111111\" in C:\\TALVEK\\USER_" +
                       std::to_string(i) + " -> 0");
  expected.push_back("run C:\\TALVEK\\typstart.exe \"\" in C:\\TALVEK\\USER_1 -> 0");
  EXPECT_EQ(TraceOf(world, "run"), expected);
  EXPECT_EQ(after, "C:\\TALVEK");
  EXPECT_EQ(world.RowText(1), "Das System ist fertig installiert!");
  EXPECT_EQ(world.RowText(2), "Die Benutzer können das Programm durch Eingabe von");
  EXPECT_EQ(world.RowText(3), "user_1 bis user_3 + Return-Taste starten.");
}

TEST(FinishInstallationTest, AddingPrintersRunsThePrinterToolWhereItStands) {
  TestWorld world(StartingIn("C:\\"));
  InstallTools(world, "TALVEK", 0);
  std::string after;
  EXPECT_EQ(world.Run([&] {
    // This mode has no /new run and does not change directory before the printer tool, which
    // therefore runs in C:\. An empty set does not skip the tool; it gets seven zeros. The move to
    // C:\TALVEK comes before typstart.exe.
    FinishInstallation("C:\\TALVEK\\", SetOf({}), InstallMode::kAddingPrinters, 1);
    after = CurrentDirectory();
  }),
            std::nullopt);
  EXPECT_EQ(TraceOf(world, "run"),
            (std::vector<std::string>{
                "run C:\\TALVEK\\anlage.exe \" /printer 0000000\" in C:\\ -> 0",
                "run C:\\TALVEK\\typstart.exe \"\" in C:\\TALVEK -> 0",
            }));
  EXPECT_EQ(after, "C:\\TALVEK");
  EXPECT_EQ(world.RowText(1), "Die Schriften sind fertig installiert!");
  EXPECT_EQ(world.RowText(2), "");
}

TEST(FinishInstallationTest, AMissingToolEndsTheInstallation) {
  struct Case {
    const char* missing;  // host name
    const char* named;
    // A tool is looked for when its turn comes and not up front: a missing TYPSTART.EXE is noticed
    // after the /new and /printer runs, hence 2.
    std::size_t runs_before;
  };
  const Case cases[] = {
      {"ANLAGE.EXE", "C:\\TALVEK\\ANLAGE.EXE", 0},
      {"TYPSTART.EXE", "C:\\TALVEK\\typstart.exe", 2},
  };
  for (const Case& c : cases) {
    TestWorld world(StartingIn("C:\\"));
    InstallTools(world, "TALVEK", 0);
    fs::remove(world.Drive('C') / "TALVEK" / c.missing);
    EXPECT_EQ(world.Run([] {
      FinishInstallation("C:\\TALVEK\\", SetOf({7}), InstallMode::kFreshInstallation, 1);
    }),
              kExitFailed)
        << c.missing;
    EXPECT_EQ(world.RowText(1),
              std::string("Die Datei ") + c.named + " kann nicht ausgeführt werden!")
        << c.missing;
    EXPECT_EQ(world.RowText(2), "Die Installation wird daher abgebrochen!") << c.missing;
    EXPECT_EQ(TraceOf(world, "run").size(), c.runs_before) << c.missing;
  }
}

// Answers RunProgram for one program with a code instead of running it.
class RefusingDos : public DosWrapper {
 public:
  RefusingDos(Dos& target, std::string program, int answer)
      : DosWrapper(target), program_(std::move(program)), answer_(answer), saved_(platform.dos) {
    // Installing in the constructor and restoring in the destructor keeps platform.dos valid when
    // the test body is left early.
    platform.dos = this;
  }
  ~RefusingDos() override { platform.dos = saved_; }
  int RunProgram(std::string_view program, std::string_view tail) override {
    // The match is exact in case, so C:\TALVEK\ANLAGE.EXE catches the /new run but would let the
    // /printer run through, which is spelled anlage.exe. A refused program is not forwarded and
    // leaves no run line.
    return program == program_ ? answer_ : DosWrapper::RunProgram(program, tail);
  }

 private:
  std::string program_;
  int answer_;
  Dos* saved_;
};

// A tool that is there but cannot be run ends the step before the closing message; the runs
// that did happen are not examined.
TEST(FinishInstallationTest, AToolThatCannotBeRunEndsWithoutTheClosingMessage) {
  struct Case {
    const char* program;
    // A run that took too long has its own wording on row 24; the other code gets the general text
    // that the program cannot be started.
    int answer;
    const char* status;  // row 24
    std::size_t runs;    // traced before the end
  };
  const Case cases[] = {
      {"C:\\TALVEK\\ANLAGE.EXE", 5, "Fehler:C:\\TALVEK\\ANLAGE.EXE kann nicht gestartet werden", 0},
      {"C:\\TALVEK\\typstart.exe", kRunTimedOut,
       "Fehler:C:\\TALVEK\\typstart.exe lief zu lange und wurde abgebrochen", 2},
  };
  for (const Case& c : cases) {
    TestWorld world(StartingIn("C:\\"));
    InstallTools(world, "TALVEK", 0);
    // Replaces the stub by one that ends with 7. In the second case both its runs return 7 and the
    // step still goes on to typstart.exe, so a tool's own exit code does not stop it.
    WriteProgram(world, 'C', "TALVEK/ANLAGE.EXE", "exit 7");
    RefusingDos dos(world.dos(), c.program, c.answer);
    EXPECT_EQ(world.Run([] {
      FinishInstallation("C:\\TALVEK\\", SetOf({7}), InstallMode::kFreshInstallation, 1);
    }),
              kExitFailed)
        << c.program;
    EXPECT_EQ(world.RowText(24), c.status) << c.program;
    EXPECT_EQ(world.RowText(1), "") << c.program;
    EXPECT_EQ(TraceOf(world, "run").size(), c.runs) << c.program;
  }
}

// Answers DiskReset with a code of its choice and counts the runs traced before it was asked.
class DiskResettingDos : public DosWrapper {
 public:
  DiskResettingDos(Dos& target, TestWorld& world, int answer)
      : DosWrapper(target), world_(world), answer_(answer), saved_(platform.dos) {
    platform.dos = this;
  }
  ~DiskResettingDos() override { platform.dos = saved_; }
  int DiskReset() override {
    // Noting the count before answering records where the reset falls among the runs, even when
    // the answer is a failure.
    runs_before.push_back(TraceOf(world_, "run").size());
    return answer_ != 0 ? answer_ : DosWrapper::DiskReset();
  }
  std::vector<std::size_t> runs_before;

 private:
  TestWorld& world_;
  int answer_;
  Dos* saved_;
};

// Success is durable: what the tools wrote is put on the disk after the last of them and before
// the closing message, and a disk that cannot take it ends the step without that message.
TEST(FinishInstallationTest, WhatWasWrittenIsOnTheDiskBeforeTheClosingMessage) {
  // With 0 the reset is passed on, with 160 it fails. In both cases the expected list is a single
  // 3: one reset, asked for after /new, /printer and typstart.exe.
  for (int answer : {0, 160}) {
    SCOPED_TRACE(answer);
    TestWorld world(StartingIn("C:\\"));
    InstallTools(world, "TALVEK", 0);
    DiskResettingDos dos(world.dos(), world, answer);
    const std::optional<int> code = world.Run(
        [] { FinishInstallation("C:\\TALVEK\\", SetOf({7}), InstallMode::kFreshInstallation, 1); });
    EXPECT_EQ(dos.runs_before, std::vector<std::size_t>{3});  // after the three tool runs
    if (answer == 0) {
      EXPECT_EQ(code, std::nullopt);
      EXPECT_EQ(world.RowText(1), "Das System ist fertig installiert!");
    } else {
      EXPECT_EQ(code, kExitFailed);
      EXPECT_EQ(world.RowText(24).rfind("Fehler:", 0), 0u) << world.RowText(24);
      EXPECT_EQ(world.RowText(1), "");
    }
  }
}

TEST(FinishInstallationTest, AMissingUserDirectoryEndsWithItsResultCode) {
  TestWorld world(StartingIn("C:\\"));
  InstallTools(world, "TALVEK", 1);
  // Two users are named but only USER_1 exists. Its /new run takes place, then the change to
  // USER_2 fails and the program ends with the code of that change, 3, instead of kExitFailed.
  const std::optional<int> code = world.Run(
      [] { FinishInstallation("C:\\TALVEK\\", SetOf({7}), InstallMode::kFreshInstallation, 2); });
  EXPECT_EQ(code, 3);
  EXPECT_EQ(TraceOf(world, "run").size(), 1u);
}

TEST(FinishInstallationTest, ALongTailIsCutTo126Characters) {
  const std::string host = "AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF";
  const std::string path = "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF";
  TestWorld world(StartingIn("C:\\"));
  InstallTools(world, host, 3);
  EXPECT_EQ(world.Run([&] {
    FinishInstallation(path + "\\", SetOf({7}), InstallMode::kFreshInstallation, 3);
  }),
            std::nullopt);
  // The path has 2 + 6 * 9 = 56 characters, so this tail has 6 + 58 + 56 + 8 = 128. The cut to 126
  // takes away the closing "2\" and the tail ends in "USER_".
  const std::string full_tail = " /new " + path + "\\ " + path + "\\USER_2\\";
  ASSERT_GT(full_tail.size(), 126u);
  const std::vector<std::string> runs = TraceOf(world, "run");
  // Three /new runs, three /printer runs and one typstart.exe make seven; index 1 is the /new run
  // of user 2.
  ASSERT_EQ(runs.size(), 7u);
  EXPECT_EQ(runs[1], "run " + path + "\\ANLAGE.EXE \"" + full_tail.substr(0, 126) + "\" in " +
                         path + "\\USER_2 -> 0");
}

}  // namespace
}  // namespace einricht::testing

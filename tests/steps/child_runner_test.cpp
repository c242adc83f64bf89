// Running an archive program: the directory it runs in, the order of the pairs around the run,
// the setup screen kept safe, and a real child process that unpacks into its directory.
#include "steps/child_runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/host_bios.h"
#include "services/endings.h"
#include "shared/console_writes.h"
#include "shared/program_state.h"
#include "support/dos_wrapper.h"
#include "support/test_world.h"

namespace einricht {
namespace {

using testing::TestWorld;
using testing::WorldOptions;

// Notes the calls around a child run in one list, shared with the BIOS below.
class CallLog {
 public:
  // Both wrappers append to this one list, so the order between DOS and BIOS calls can be
  // compared, not just the order within each.
  std::vector<std::string> calls;
};

// Writes down the calls that matter around a child run, then passes each on to the wrapped Dos, so
// the run really happens. Constructing it installs it in platform.dos and destroying it puts the
// previous pointer back.
class LoggingDos : public DosWrapper {
 public:
  LoggingDos(Dos& target, CallLog& log) : DosWrapper(target), log_(log), saved_(platform.dos) {
    platform.dos = this;
  }
  ~LoggingDos() override { platform.dos = saved_; }
  int ChangeDirectory(std::string_view path) override {
    log_.calls.push_back("chdir " + std::string(path));
    return DosWrapper::ChangeDirectory(path);
  }
  int RunProgram(std::string_view program, std::string_view tail) override {
    log_.calls.push_back("run " + std::string(program) + " \"" + std::string(tail) + "\"");
    // Captured before the call is passed on, because the setup's screen is already restored when
    // RunArchive returns.
    screen_during_run = platform.console->Screen().Cells();
    page_during_run = platform.console->Screen().ActivePage();
    return DosWrapper::RunProgram(program, tail);
  }
  int DeleteFile(std::string_view path) override {
    log_.calls.push_back("delete " + std::string(path));
    return DosWrapper::DeleteFile(path);
  }
  void ResizeMemoryBlock(std::uint32_t paragraphs) override {
    log_.calls.push_back("resize");
    DosWrapper::ResizeMemoryBlock(paragraphs);
  }
  void SwapInterruptVectors() override {
    log_.calls.push_back("swap");
    DosWrapper::SwapInterruptVectors();
  }

  Page screen_during_run{};
  // No real page is -1, so a test can tell that RunProgram was never reached.
  int page_during_run = -1;

 private:
  CallLog& log_;
  Dos* saved_;
};

// The BIOS half of the log. It works on the world's own screen, while its monochrome flag decides
// whether RunArchive switches pages or saves the screen memory.
class LoggingBios : public HostBios {
 public:
  LoggingBios(TestWorld& world, bool monochrome, CallLog& log)
      : HostBios(world.console().Screen(), 1, monochrome), log_(log), world_(world) {
    platform.bios = this;
  }
  // Goes back to the world's BIOS, not to a remembered pointer, so two of these must not be
  // nested.
  ~LoggingBios() override { platform.bios = &world_.bios(); }
  void SelectDisplayPage(int page) override {
    log_.calls.push_back("page " + std::to_string(page));
    HostBios::SelectDisplayPage(page);
  }
  std::array<std::uint8_t, 4000> ReadScreenMemory() override {
    log_.calls.push_back("save screen");
    return HostBios::ReadScreenMemory();
  }
  void WriteScreenMemory(const std::array<std::uint8_t, 4000>& bytes) override {
    log_.calls.push_back("restore screen");
    HostBios::WriteScreenMemory(bytes);
  }

 private:
  CallLog& log_;
  TestWorld& world_;
};

// A child that notes its working directory and arguments in RAN.TXT where it runs.
void WriteArchiveProgram(TestWorld& world, char drive, const std::string& relative) {
  // The script prints the working directory and the argument count on a line each. RAN.TXT has no
  // path, so where it turns up also proves where the child ran.
  world.WriteFile(drive, relative, "#!/bin/sh\nprintf '%s\\n' \"$PWD\" \"$#\" > RAN.TXT\n");
  std::filesystem::permissions(world.Drive(drive) / relative, std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add);
}

// Drive number 0 asks for the current drive. A failing call marks the test as failed but still
// returns the string.
std::string CurrentDirectoryOf(int drive_number) {
  std::string directory;
  EXPECT_EQ(platform.dos->CurrentDirectory(drive_number, directory), 0);
  return directory;
}

TEST(RunArchiveTest, DirectoryWithOrWithoutItsBackslashGivesTheSameRun) {
  for (const char* directory : {"C:\\TALVEK\\FONTS\\", "C:\\TALVEK\\FONTS"}) {
    TestWorld world;
    WriteArchiveProgram(world, 'C', "TALVEK/FONTS/PACK.EXE");
    // The log is declared before the two wrappers, which hold references to it and so must be
    // destroyed first.
    CallLog log;
    LoggingBios bios(world, false, log);
    LoggingDos dos(world.dos(), log);

    EXPECT_EQ(world.Run([&] { RunArchive(directory, "PACK"); }), std::nullopt) << directory;
    // The directory is changed first, without its last backslash. Page, memory and vectors are
    // then set up for the child and each is put back after it; the archive is deleted only once
    // memory has its size again.
    const std::vector<std::string> expected = {
        "chdir C:\\TALVEK\\FONTS",
        "page 1",
        "resize",
        "swap",
        "run C:\\TALVEK\\FONTS\\PACK.EXE \"\"",
        "swap",
        "page 0",
        "resize",
        "delete C:\\TALVEK\\FONTS\\PACK.EXE",
    };
    EXPECT_EQ(log.calls, expected) << directory;
    EXPECT_EQ(CurrentDirectoryOf(0), "C:\\TALVEK\\FONTS") << directory;
    EXPECT_EQ(IoStatus, 0) << directory;
    EXPECT_FALSE(std::filesystem::exists(world.Drive('C') / "TALVEK/FONTS/PACK.EXE"));
    // The child ran in the archive's directory, with no arguments.
    const std::string host_directory =
        std::filesystem::canonical(world.Drive('C') / "TALVEK/FONTS").string();
    EXPECT_EQ(world.ReadFile('C', "TALVEK/FONTS/RAN.TXT"), host_directory + "\n0\n") << directory;
  }
}

TEST(RunArchiveTest, OnlyOneTrailingBackslashIsDropped) {
  TestWorld world;
  // The empty file is there only so that the directory exists.
  world.WriteFile('C', "TALVEK/.keep", "");
  CallLog log;
  LoggingDos dos(world.dos(), log);
  // There is no TK.EXE, and the result is ignored: the test looks only at the strings handed to
  // DOS. Of the two closing backslashes, the directory loses one and the program path keeps both.
  world.Run([] { RunArchive("C:\\TALVEK\\\\", "TK"); });
  // Calling front() on an empty vector is undefined, so the test stops here if nothing was logged.
  ASSERT_FALSE(log.calls.empty());
  EXPECT_EQ(log.calls.front(), "chdir C:\\TALVEK\\");
  EXPECT_NE(std::find(log.calls.begin(), log.calls.end(), "run C:\\TALVEK\\\\TK.EXE \"\""),
            log.calls.end());
}

TEST(RunArchiveTest, DriveRootMakesOnlyThatDriveCurrent) {
  TestWorld world;
  WriteArchiveProgram(world, 'A', "PACK.EXE");
  world.WriteFile('A', "SUB/.keep", "");
  // Gives drive A a directory of its own, and the next line makes C current again. RunArchive must
  // then select A without moving it to the root.
  ASSERT_EQ(platform.dos->ChangeDirectory("A:\\SUB"), 0);
  ASSERT_EQ(platform.dos->ChangeDirectory("C:"), 0);
  CallLog log;
  LoggingDos dos(world.dos(), log);

  EXPECT_EQ(world.Run([] { RunArchive("A:\\", "PACK"); }), std::nullopt);
  // The bare "A:" only selects the drive; "A:\" would also have changed its directory to the root.
  EXPECT_EQ(log.calls.front(), "chdir A:");
  EXPECT_NE(std::find(log.calls.begin(), log.calls.end(), "run A:\\PACK.EXE \"\""),
            log.calls.end());
  // Drive A is current and kept its directory, where the archive unpacked.
  EXPECT_EQ(CurrentDirectoryOf(0), "A:\\SUB");
  EXPECT_TRUE(world.ReadFile('A', "SUB/RAN.TXT").has_value());
  EXPECT_FALSE(std::filesystem::exists(world.Drive('A') / "PACK.EXE"));
}

TEST(RunArchiveTest, MissingArchiveLeavesItsCodeAndNoMessage) {
  TestWorld world;
  world.WriteFile('C', "TALVEK/.keep", "");
  WriteAt(1, 1, "Kopiere");
  EXPECT_EQ(world.Run([] { RunArchive("C:\\TALVEK\\", "SYS"); }), std::nullopt);
  // The code stays in IoStatus for the caller, though nothing is shown and the program goes on.
  EXPECT_NE(IoStatus, 0);
  EXPECT_EQ(world.RowText(1), "Kopiere");
  for (int row = 2; row <= 25; ++row) EXPECT_EQ(world.RowText(row), "") << row;
  EXPECT_EQ(CurrentDirectoryOf(0), "C:\\TALVEK");
}

// The DOS code itself becomes the exit code: 3 for a directory that does not exist, 15 for a drive
// that does not. The log holds just the chdir, so neither screen nor memory was touched.
TEST(RunArchiveTest, FailedChangeOfDirectoryEndsWithItsCodeBeforeAnyRun) {
  TestWorld world;
  CallLog log;
  LoggingDos dos(world.dos(), log);
  EXPECT_EQ(world.Run([] { RunArchive("C:\\FEHLT\\", "TK"); }), 3);
  EXPECT_EQ(log.calls, std::vector<std::string>{"chdir C:\\FEHLT"});
  EXPECT_EQ(world.Run([] { RunArchive("Q:\\TALVEK\\", "TK"); }), 15);
}

// Answers every RunProgram with one code instead of running anything.
class AnsweringDos : public DosWrapper {
 public:
  AnsweringDos(Dos& target, int answer)
      : DosWrapper(target), answer_(answer), saved_(platform.dos) {
    platform.dos = this;
  }
  ~AnsweringDos() override { platform.dos = saved_; }
  // The arguments are ignored and no child starts, which lets a test choose results that are hard
  // to cause with a real program.
  int RunProgram(std::string_view, std::string_view) override { return answer_; }

 private:
  int answer_;
  Dos* saved_;
};

TEST(RunArchiveTest, AnArchiveThatIsThereButCannotBeRunEndsTheStep) {
  struct Case {
    int answer;
    std::optional<int> exit_code;
    const char* status;  // row 24
  };
  // Codes 0 and 2 let the setup go on. Codes 5 and 8 share one message, while a run that timed out
  // has its own; these three end the step with kExitFailed.
  const Case cases[] = {
      {0, std::nullopt, ""},
      {2, std::nullopt, ""},  // missing: passed over in silence
      {5, kExitFailed, "Fehler:C:\\TALVEK\\TK.EXE kann nicht gestartet werden"},
      {8, kExitFailed, "Fehler:C:\\TALVEK\\TK.EXE kann nicht gestartet werden"},
      {kRunTimedOut, kExitFailed, "Fehler:C:\\TALVEK\\TK.EXE lief zu lange und wurde abgebrochen"},
  };
  for (const Case& c : cases) {
    TestWorld world;
    // The program is really there, so the answer alone decides the outcome.
    WriteArchiveProgram(world, 'C', "TALVEK/TK.EXE");
    WriteAt(3, 2, "Die Dateien werden kopiert");
    AnsweringDos dos(world.dos(), c.answer);
    EXPECT_EQ(world.Run([] { RunArchive("C:\\TALVEK\\", "TK"); }), c.exit_code) << c.answer;
    EXPECT_EQ(world.RowText(24), c.status) << c.answer;
    // The setup's screen is back under the message.
    EXPECT_EQ(world.RowText(2), "  Die Dateien werden kopiert") << c.answer;
    EXPECT_EQ(world.console().Screen().ActivePage(), 0);
  }
}

TEST(RunArchiveTest, SetupScreenIsBackAfterTheRun) {
  for (bool monochrome : {false, true}) {
    TestWorld world(WorldOptions{.keys = "", .monochrome = monochrome});
    WriteArchiveProgram(world, 'C', "TALVEK/TK.EXE");
    platform.console->SetTextColour(kYellow);
    WriteAt(3, 2, "Die Dateien werden kopiert");
    WriteAt(1, 20, "Kopiere A:\\TALVEK\\TK.EXE");
    // A copy taken before the run, with text in two places, to compare with the screen afterwards.
    const Page before = world.console().Screen().Cells();
    CallLog log;
    LoggingBios bios(world, monochrome, log);
    LoggingDos dos(world.dos(), log);

    EXPECT_EQ(world.Run([] { RunArchive("C:\\TALVEK\\", "TK"); }), std::nullopt);
    EXPECT_TRUE(world.console().Screen().Cells() == before) << "monochrome " << monochrome;
    EXPECT_EQ(world.console().Screen().ActivePage(), 0);
    // With monochrome set, the log shows a save and a restore of the screen memory in place of the
    // switch to page 1 and back.
    if (monochrome) {
      // The saved screen was cleared away for the child and copied back after it.
      EXPECT_EQ(dos.page_during_run, 0);
      // Cells count from zero, so this is row 2, column 3, where the "D" of "Die Dateien" stood
      // before the run.
      EXPECT_EQ(dos.screen_during_run[1 * kScreenColumns + 2].character, ' ');
      const std::vector<std::string> expected = {"chdir C:\\TALVEK",
                                                 "save screen",
                                                 "resize",
                                                 "swap",
                                                 "run C:\\TALVEK\\TK.EXE \"\"",
                                                 "swap",
                                                 "restore screen",
                                                 "resize",
                                                 "delete C:\\TALVEK\\TK.EXE"};
      EXPECT_EQ(log.calls, expected);
    } else {
      EXPECT_EQ(dos.page_during_run, 1);
      // The child was given page 1, so the setup's cells are untouched even while it runs.
      EXPECT_TRUE(dos.screen_during_run == before);
    }
  }
}

}  // namespace
}  // namespace einricht

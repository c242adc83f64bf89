// The DOS machine kept for the run, with the real engine: what one program leaves in it is
// there for the next, the setup's changes between runs are seen, and a machine that cannot be
// trusted any more (a program that hung, a drive's directory replaced) gives way to a new one.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "platform/dos_codes.h"
#include "platform/host/host_dos_fixture.h"
#include "support/capturing_terminal.h"
#include "support/dos_programs.h"
#include "support/fat_images.h"

namespace einricht::testing {
namespace {

class DosMachineTest : public HostDosTest {
 protected:
  void Place(const std::string& relative, const std::string& program) {
    Write(relative, DosProgram(program));
  }
  // What the program run printed.
  std::string Shown(std::string_view program, std::string_view tail = "") {
    terminal_.shown.clear();
    EXPECT_EQ(dos().RunProgram(program, tail), 0) << program;
    return terminal_.shown;
  }
  std::string LastRun() const { return trace_.Lines().back(); }
  void CreateFile(const std::string& path) {
    FileHandle handle = 0;
    ASSERT_EQ(dos().CreateFile(path, handle), 0) << path;
    ASSERT_EQ(dos().WriteFile(handle, "x", 1), 0);
    ASSERT_EQ(dos().CloseFile(handle), 0);
  }

  // A machine with RESIDENT.COM (errorlevel 7 once it is resident) and FOREVER.COM on C:.
  void MakeDosWithResidentAndForever(int child_timeout_seconds) {
    Place("C/RESIDENT.COM", "RESIDENT.COM");
    Place("C/FOREVER.COM", "FOREVER.COM");
    HostDosOptions options;
    options.child_timeout_seconds = child_timeout_seconds;
    MakeDos(options, &terminal_);
  }

  CapturingTerminal terminal_;
};

TEST_F(DosMachineTest, AProgramLeftResidentIsThereForTheNextUntilTheMachineIsStopped) {
  SKIP_WITHOUT_DOS();
  MakeDosWithResidentAndForever(2);
  EXPECT_EQ(dos().RunProgram("C:\\RESIDENT.COM", ""), 0);
  EXPECT_EQ(LastRun(), "run C:\\RESIDENT.COM \"\" in C:\\ -> 0");
  EXPECT_EQ(dos().RunProgram("C:\\RESIDENT.COM", ""), 0);
  EXPECT_EQ(LastRun(), "run C:\\RESIDENT.COM \"\" in C:\\ -> 7");
  // A program that hangs is stopped with its machine; the next runs in a new one.
  EXPECT_EQ(dos().RunProgram("C:\\FOREVER.COM", ""), kRunTimedOut);
  EXPECT_EQ(LastRun(), "run C:\\FOREVER.COM \"\" in C:\\ -> timed out");
  EXPECT_EQ(dos().RunProgram("C:\\RESIDENT.COM", ""), 0);
  EXPECT_EQ(LastRun(), "run C:\\RESIDENT.COM \"\" in C:\\ -> 0");
  // A drive's directory put in place of the one the machine has: a new machine sees it.
  std::filesystem::rename(Host("C"), Host("C.old"));
  std::filesystem::create_directories(Host("C"));
  Place("C/RESIDENT.COM", "RESIDENT.COM");
  EXPECT_EQ(dos().RunProgram("C:\\RESIDENT.COM", ""), 0);
  EXPECT_EQ(LastRun(), "run C:\\RESIDENT.COM \"\" in C:\\ -> 0");
}

// The engine dying under a run ends that run as a program not started, named by the signal
// that ended it (also through the sandbox and the view, which end with 128 and its number); the
// next runs in a new machine.
TEST_F(DosMachineTest, AnEngineThatDiesUnderARunGivesWayToANewMachine) {
  SKIP_WITHOUT_DOS();
  struct Case {
    int signal_number;
    const char* said;
  };
  const Case cases[] = {
      {SIGKILL, "the DOS engine was killed by signal 9 (SIGKILL) before the program did"},
      {SIGABRT, "the DOS engine was killed by signal 6 (SIGABRT) before the program did"},
  };
  MakeDosWithResidentAndForever(20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    EXPECT_EQ(dos().RunProgram("C:\\RESIDENT.COM", ""), 0);
    std::thread killer([&c] {
      // Once the program runs (the machine is already up, so a second is plenty).
      std::this_thread::sleep_for(std::chrono::seconds(1));
      for (pid_t engine : DescendantsNamed("dosbox")) ::kill(engine, c.signal_number);
    });
    const int code = dos().RunProgram("C:\\FOREVER.COM", "");
    killer.join();
    EXPECT_NE(code, 0);
    EXPECT_NE(code, kRunTimedOut);
    EXPECT_EQ(LastRun(),
              std::string("run C:\\FOREVER.COM \"\" in C:\\ -> not started (5): ") + c.said);
    EXPECT_EQ(dos().RunProgram("C:\\RESIDENT.COM", ""), 0);
    EXPECT_EQ(LastRun(), "run C:\\RESIDENT.COM \"\" in C:\\ -> 0");
  }
}

// Listed by the program: what the setup made and removed since the last run, on the hard disk
// (whose listing the engine keeps) and on a diskette.
TEST_F(DosMachineTest, WhatTheSetupChangesBetweenRunsIsWhatTheNextRunFinds) {
  SKIP_WITHOUT_DOS();
  for (const char* directory : {"A/WORK", "C/WORK"}) {
    std::filesystem::create_directories(Host(directory));
    Write(std::string(directory) + "/OLD.TXT", "old");
  }
  Place("C/LIST.COM", "LIST.COM");
  MakeDos({}, &terminal_);
  for (const char* drive : {"C:", "A:"}) {
    SCOPED_TRACE(drive);
    const std::string work = std::string(drive) + "\\WORK";
    ASSERT_EQ(dos().ChangeDirectory(work), 0);
    ASSERT_EQ(dos().ChangeDirectory(drive), 0);
    EXPECT_EQ(Shown("C:\\LIST.COM"), "OLD.TXT\n");
    EXPECT_EQ(LastRun(), "run C:\\LIST.COM \"\" in " + work + " -> 0");
    CreateFile(work + "\\NEW.TXT");
    ASSERT_EQ(dos().DeleteFile(work + "\\OLD.TXT"), 0);
    EXPECT_EQ(Shown("C:\\LIST.COM"), "NEW.TXT\n");
    ASSERT_EQ(dos().ChangeDirectory("\\"), 0);
    EXPECT_EQ(Shown("C:\\LIST.COM").find("NEW.TXT"), std::string::npos);
  }
}

// A diskette changed between runs is mounted anew in the machine that stays.
TEST_F(DosMachineTest, ADiskettePutInBetweenRunsIsTheOneTheNextRunReads) {
  SKIP_WITHOUT_DOS();
  if (std::string missing = MissingImageTool(); !missing.empty()) GTEST_SKIP() << missing;
  const std::filesystem::path diskette = Host("diskette.img");
  auto make_diskette = [&](const std::string& name) {
    Write("files/" + name, "x");
    std::filesystem::remove(Host("next.img"));
    ASSERT_TRUE(MakeImage(Host("next.img"), 1440));
    ASSERT_TRUE(CopyToImage(Host("next.img"), Host("files/" + name), "::/" + name));
    std::filesystem::rename(Host("next.img"), diskette);
  };
  make_diskette("ERSTE.TXT");
  Place("C/LIST.COM", "LIST.COM");
  Place("C/RESIDENT.COM", "RESIDENT.COM");
  DriveTable drives = Drives();
  drives.Map('A', diskette);
  MakeDos(drives, {}, &terminal_);
  EXPECT_EQ(dos().RunProgram("C:\\RESIDENT.COM", ""), 0);
  ASSERT_EQ(dos().ChangeDirectory("A:"), 0);
  EXPECT_EQ(Shown("C:\\LIST.COM"), "ERSTE.TXT\n");
  make_diskette("ZWEITE.TXT");
  EXPECT_EQ(Shown("C:\\LIST.COM"), "ZWEITE.TXT\n");
  make_diskette("DRITTE.TXT");
  EXPECT_EQ(Shown("C:\\LIST.COM"), "DRITTE.TXT\n");
  // Taken out for a run, and another one put in.
  std::filesystem::remove(diskette);
  ASSERT_EQ(dos().ChangeDirectory("C:"), 0);
  EXPECT_EQ(dos().RunProgram("C:\\RESIDENT.COM", ""), 0);
  make_diskette("VIERTE.TXT");
  ASSERT_EQ(dos().ChangeDirectory("A:"), 0);
  EXPECT_EQ(Shown("C:\\LIST.COM"), "VIERTE.TXT\n");
  // All in the one machine.
  EXPECT_EQ(dos().RunProgram("C:\\RESIDENT.COM", ""), 0);
  EXPECT_EQ(LastRun(), "run C:\\RESIDENT.COM \"\" in A:\\ -> 7");
}

}  // namespace
}  // namespace einricht::testing

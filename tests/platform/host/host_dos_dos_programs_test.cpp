// DOS programs run by HostDos through the real DOS engine: the world they see, their tail, their
// errorlevel and output, a missing or failing engine, and the child timeout.
#include <sys/stat.h>

#include <cstdlib>

#include "platform/host/host_dos_fixture.h"
#include "support/dos_programs.h"

namespace einricht::testing {
namespace {

class RelayingTerminal : public ChildTerminal {
 public:
  void ReleaseTerminal() override { events += "release "; }
  void ReclaimTerminal() override { events += "reclaim "; }
  void RelayChildOutput(std::string_view) override {}
  // Output comes in pieces as it is written; a run of them is one event.
  void ShowChildOutput(std::string_view text) override {
    if (!events.ends_with("output ")) events += "output ";
    shown += text;
  }
  std::string events;
  std::string shown;
};

class HostDosDosProgramsTest : public HostDosTest {
 protected:
  // A DOS program as it comes from a diskette: no execute permission.
  void Place(const std::string& relative, const std::string& program) {
    Write(relative, DosProgram(program));
    ::chmod(Host(relative).c_str(), 0644);
  }
  // The engine's private directories go below one of ours, to see that none is left.
  void SetUp() override {
    HostDosTest::SetUp();
    std::filesystem::create_directories(private_base_);
    ::setenv("TMPDIR", private_base_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("TMPDIR");
    HostDosTest::TearDown();
  }
  bool NoPrivateDirectoryLeft() const { return std::filesystem::is_empty(private_base_); }

  const std::filesystem::path private_base_ = root_ / "tmp";
};

TEST_F(HostDosDosProgramsTest, ItRunsInOurCurrentDirectoryWithItsTailAsGiven) {
  SKIP_WITHOUT_DOS();
  // A drive whose host directory has a blank in its name, the program on the diskette.
  DriveTable drives;
  drives.Map('A', Host("A"));
  drives.Map('C', Host("disk c"));
  std::filesystem::create_directories(Host("disk c/WORK"));
  Place("A/TOOLS/T.EXE", "TYPSTART.COM");
  RelayingTerminal terminal;
  MakeDos(drives, {}, &terminal);
  ASSERT_EQ(dos().ChangeDirectory("C:\\WORK"), 0);

  struct Case {
    std::string tail;
    std::string logged;  // what reaches the program
  };
  const Case cases[] = {
      {"  two  blanks /new C:\\TALVEK\\", "  two  blanks /new C:\\TALVEK\\"},
      {"", ""},
      {" 100%", " 100%"},
      {" " + std::string(130, 'w'), " " + std::string(125, 'w')},
      // The agent runs the program itself: no shell adds a blank or reads a redirection.
      {"/x", "/x"},
      {" <in >out |more", " <in >out |more"},
  };
  std::string log;
  for (const Case& c : cases) {
    EXPECT_EQ(dos().RunProgram("A:\\TOOLS\\T.EXE", c.tail), 0) << c.tail;
    EXPECT_EQ(trace_.Lines().back(), "run A:\\TOOLS\\T.EXE \"" + c.tail + "\" in C:\\WORK -> 0");
    log += c.logged + "\r\n";
  }
  EXPECT_EQ(Read("disk c/WORK/TYPSTART.LOG"), log);
  EXPECT_EQ(terminal.shown.rfind("TYPSTART:  two  blanks /new C:\\TALVEK\\\nTYPSTART:\n", 0), 0u)
      << terminal.shown;
  EXPECT_EQ(terminal.events.substr(0, 23), "release output reclaim ");
  EXPECT_TRUE(NoPrivateDirectoryLeft());
}

TEST_F(HostDosDosProgramsTest, ItsErrorlevelIsItsStatusAndItsOutputIsShown) {
  SKIP_WITHOUT_DOS();
  Place("C/LEVEL3.COM", "LEVEL3.COM");
  RelayingTerminal terminal;
  MakeDos({}, &terminal);
  EXPECT_EQ(dos().RunProgram("C:\\level3.com", ""), 0);
  EXPECT_EQ(trace_.Lines().back(), "run C:\\level3.com \"\" in C:\\ -> 3");
  // Turned from code page 437, the line ending in LF alone.
  EXPECT_EQ(terminal.shown, "Fehlerstufe 3, wie gewünscht\n");
}

// Output in blocks larger than a frame of the agent's line is shown whole.
TEST_F(HostDosDosProgramsTest, OutputInLargeBlocksIsShownWhole) {
  SKIP_WITHOUT_DOS();
  Place("C/OUTPUT.COM", "OUTPUT.COM");
  RelayingTerminal terminal;
  MakeDos({}, &terminal);
  EXPECT_EQ(dos().RunProgram("C:\\OUTPUT.COM", ""), 0);
  EXPECT_EQ(terminal.shown, std::string(4 * 3000, 'x'));
  EXPECT_EQ(terminal.events, "release output reclaim ");
}

TEST_F(HostDosDosProgramsTest, AChildStillRunningAtTheTimeoutIsStopped) {
  SKIP_WITHOUT_DOS();
  Place("C/WAITKEY.COM", "WAITKEY.COM");
  Write("C/SLEEP.EXE", "#!/bin/sh\nexec sleep 30\n");
  ::chmod(Host("C/SLEEP.EXE").c_str(), 0755);
  RelayingTerminal terminal;
  HostDosOptions options;
  options.child_timeout_seconds = 1;
  MakeDos(options, &terminal);
  for (const char* program : {"C:\\WAITKEY.COM", "C:\\SLEEP.EXE"}) {
    EXPECT_EQ(dos().RunProgram(program, ""), kRunTimedOut) << program;
    EXPECT_EQ(trace_.Lines().back(), std::string("run ") + program + " \"\" in C:\\ -> timed out");
  }
  // What the DOS program wrote before it was stopped is shown.
  EXPECT_EQ(terminal.events, "release output reclaim release reclaim ");
  EXPECT_TRUE(NoPrivateDirectoryLeft());
}

// A file that is neither ELF nor a script is a DOS program, with or without an engine to run it
// or a sandbox to run the engine in.
TEST_F(HostDosDosProgramsTest, WithoutAWorkingEngineADosProgramIsNotStarted) {
  Write("C/TOOL.EXE", "MZ, but no engine will run it");
  struct Case {
    const char* name;
    std::filesystem::path engine;
    const char* path;  // PATH for the run; null: ours
  };
  const Case cases[] = {
      {"missing", root_ / "no-such-engine", nullptr},
      {"not on PATH", "no-such-engine-on-path", nullptr},
      {"fails at once", "/bin/false", nullptr},
      {"no sandbox program", "/usr/bin/dosbox", "/nonexistent"},
  };
  const std::string path = std::getenv("PATH");
  for (const Case& c : cases) {
    HostDosOptions options;
    options.dos_engine = c.engine;
    MakeDos(options);
    if (c.path) ::setenv("PATH", c.path, 1);
    EXPECT_EQ(dos().RunProgram("C:\\TOOL.EXE", " /new"), 5) << c.name;
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(trace_.Lines().back(), "run C:\\TOOL.EXE \" /new\" in C:\\ -> not started (5)")
        << c.name;
  }
  EXPECT_TRUE(NoPrivateDirectoryLeft());
}

}  // namespace
}  // namespace einricht::testing

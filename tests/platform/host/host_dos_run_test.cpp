// Child programs run by HostDos: argv, environment, working directory, the terminal hand-over.
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host/host_dos_fixture.h"

namespace einricht::testing {
namespace {

class CountingTerminal : public ChildTerminal {
 public:
  void ReleaseTerminal() override { events += "release "; }
  void ReclaimTerminal() override { events += "reclaim "; }
  void ShowChildOutput(std::string_view text) override { shown += text; }
  void RelayChildOutput(std::string_view bytes) override { relayed += bytes; }
  std::string relayed;
  std::string events;
  std::string shown;
};

// A child that writes what it was given into files beside itself. Run from its descriptor, a
// script's own path is /dev/fd/N; the setup tells where it lies in TALVEK_PROGRAM.
constexpr const char* kReporter =
    "#!/bin/sh\n"
    "dir=$(dirname \"$TALVEK_PROGRAM\")\n"
    "printf '%s\\n' \"$TALVEK_PROGRAM\" \"$@\" > \"$dir/ARGS.TXT\"\n"
    "printf '%s' \"${0%/*}\" > \"$dir/ZERO.TXT\"\n"
    "pwd -P > \"$dir/PWD.TXT\"\n"
    "printf '%s' \"$TALVEK_DRIVES\" > \"$dir/DRIVES.TXT\"\n"
    "printf '%s' \"$KEEP_ME\" > \"$dir/KEEP.TXT\"\n"
    "exit 3\n";

class HostDosRunTest : public HostDosTest {
 protected:
  // Writes the reporter through DOS, so it gets its execute permission as any program would.
  void InstallReporter(const std::string& dos_path) {
    ASSERT_EQ(WriteThroughDos(dos_path, kReporter), 0) << dos_path;
  }
};

TEST_F(HostDosRunTest, ChildGetsItsArgumentsEnvironmentAndDirectory) {
  ::setenv("KEEP_ME", "kept", 1);
  ::setenv("TALVEK_DRIVES", "Z=/stale", 1);
  std::filesystem::create_directories(Host("C/WORK"));
  std::filesystem::create_directories(Host("C/TOOLS"));
  CountingTerminal terminal;
  MakeDos({}, &terminal);
  InstallReporter("C:\\TOOLS\\X.EXE");
  ASSERT_EQ(dos().ChangeDirectory("C:\\WORK"), 0);
  EXPECT_EQ(dos().RunProgram("C:\\TOOLS\\X.EXE", " /new  a\tb "), 0);
  ::unsetenv("KEEP_ME");
  ::unsetenv("TALVEK_DRIVES");

  EXPECT_EQ(Read("C/TOOLS/ARGS.TXT"), Host("C").string() + "/TOOLS/X.EXE\n/new\na\nb\n");
  EXPECT_EQ(Read("C/TOOLS/ZERO.TXT"), "/dev/fd");
  EXPECT_EQ(Read("C/TOOLS/PWD.TXT"), std::filesystem::canonical(Host("C/WORK")).string() + "\n");
  EXPECT_EQ(Read("C/TOOLS/DRIVES.TXT"), Drives().ToEnvironment());
  EXPECT_EQ(Read("C/TOOLS/KEEP.TXT"), "kept");
  EXPECT_EQ(terminal.events, "release reclaim ");
  EXPECT_EQ(trace_.Lines().back(), "run C:\\TOOLS\\X.EXE \" /new  a\tb \" in C:\\WORK -> 3");
}

TEST_F(HostDosRunTest, NoShellSeesThePathOrTheTail) {
  MakeDos();
  std::string directory = "C:\\$(X)&!";  // a valid DOS name, and a shell's delight
  ASSERT_EQ(dos().MakeDirectory(directory), 0);
  InstallReporter(directory + "\\X.EXE");
  ASSERT_EQ(dos().ChangeDirectory(directory), 0);
  EXPECT_EQ(dos().RunProgram(directory + "\\x.exe", "$(touch PWNED) ;exit `false`"), 0);
  EXPECT_EQ(Read("C/$(X)&!/ARGS.TXT"),
            Host("C").string() + "/$(X)&!/X.EXE\n$(touch\nPWNED)\n;exit\n`false`\n");
  EXPECT_FALSE(std::filesystem::exists(Host("C/$(X)&!/PWNED")));
  EXPECT_EQ(Read("C/$(X)&!/PWD.TXT"), std::filesystem::canonical(Host("C/$(X)&!")).string() + "\n");
}

TEST_F(HostDosRunTest, TheTailIsCutTo126Characters) {
  MakeDos();
  InstallReporter("C:\\X.EXE");
  std::string tail(130, 'w');
  EXPECT_EQ(dos().RunProgram("C:\\X.EXE", tail), 0);
  EXPECT_EQ(Read("C/ARGS.TXT"), Host("C").string() + "/X.EXE\n" + std::string(126, 'w') + "\n");
}

TEST_F(HostDosRunTest, AProgramThatCannotRunIsReportedAndTraced) {
  Write("C/PLAIN.EXE", "#!/bin/sh\nexit 0\n");
  ::chmod(Host("C/PLAIN.EXE").c_str(), 0644);
  std::filesystem::create_directories(Host("C/DIR.EXE"));
  ASSERT_EQ(::mkfifo(Host("C/FIFO.EXE").c_str(), 0755), 0);
  CountingTerminal terminal;
  MakeDos({}, &terminal);
  // Files that are there and cannot be executed: the exec answers ENOENT for each, which is no
  // missing program.
  ASSERT_EQ(WriteThroughDos("C:\\CR.EXE", "#!/bin/sh\r\nexit 0\r\n"), 0);
  ASSERT_EQ(WriteThroughDos("C:\\NOSHELL.EXE", "#!/nonexistent/sh\nexit 0\n"), 0);
  std::string elf = ReadHostFileOrEmpty("/bin/true");
  const std::size_t loader = elf.find("/ld-linux");
  ASSERT_NE(loader, std::string::npos);
  elf[loader + 1] = 'X';  // its loader is missing
  ASSERT_EQ(WriteThroughDos("C:\\NOLOADER.EXE", elf), 0);
  struct Case {
    const char* program;
    int code;
  };
  const Case cases[] = {
      {"C:\\MISSING.EXE", 2}, {"C:\\NODIR\\PACK.EXE", 2}, {"Q:\\PACK.EXE", 15},
      {"C:\\DIR.EXE", 5},     {"C:\\PLAIN.EXE", 5},  // no execute permission on the host
      {"C:\\FIFO.EXE", 2},                           // no file DOS sees, and no hang on it
      {"C:\\CR.EXE", 5},      {"C:\\NOSHELL.EXE", 5},     {"C:\\NOLOADER.EXE", 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dos().RunProgram(c.program, ""), c.code) << c.program;
    EXPECT_EQ(trace_.Lines().back(), std::string("run ") + c.program + " \"\" in C:\\ -> " +
                                         "not started (" + std::to_string(c.code) + ")")
        << c.program;
  }
  // The terminal is handed over only for a program whose start is tried: PLAIN.EXE's and the
  // three whose exec fails.
  EXPECT_EQ(terminal.events, "release reclaim release reclaim release reclaim release reclaim ");
}

TEST_F(HostDosRunTest, ExitStatusAndSignalAreTraced) {
  MakeDos();
  ASSERT_EQ(WriteThroughDos("C:\\OK.EXE", "#!/bin/sh\nexit 0\n"), 0);
  ASSERT_EQ(WriteThroughDos("C:\\KILLED.EXE", "#!/bin/sh\nkill -9 $$\n"), 0);
  EXPECT_EQ(dos().RunProgram("C:\\OK.EXE", ""), 0);
  EXPECT_EQ(trace_.Lines().back(), "run C:\\OK.EXE \"\" in C:\\ -> 0");
  EXPECT_EQ(dos().RunProgram("C:\\KILLED.EXE", ""), 0);
  EXPECT_EQ(trace_.Lines().back(), "run C:\\KILLED.EXE \"\" in C:\\ -> 137");
}

// Our standard input may carry the key script: a headless child must not read it.
TEST_F(HostDosRunTest, AHeadlessChildReadsNothingFromOurStandardInput) {
  constexpr const char* kReader = "#!/bin/sh\ncat > \"$(dirname \"$TALVEK_PROGRAM\")/IN.TXT\"\n";
  struct Case {
    const char* name;
    bool with_terminal;
    const char* child_reads;
  };
  const Case cases[] = {
      {"headless", false, ""},
      {"on a terminal", true, "keys\n"},
  };
  for (const Case& c : cases) {
    CountingTerminal terminal;
    MakeDos({}, c.with_terminal ? &terminal : nullptr);
    ASSERT_EQ(WriteThroughDos("C:\\READ.EXE", kReader), 0) << c.name;
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    ASSERT_EQ(::write(pipe_ends[1], "keys\n", 5), 5);
    ::close(pipe_ends[1]);
    int saved_input = ::dup(STDIN_FILENO);
    ::dup2(pipe_ends[0], STDIN_FILENO);
    ::close(pipe_ends[0]);
    int code = dos().RunProgram("C:\\READ.EXE", "");
    ::dup2(saved_input, STDIN_FILENO);
    ::close(saved_input);
    EXPECT_EQ(code, 0) << c.name;
    EXPECT_EQ(Read("C/IN.TXT"), c.child_reads) << c.name;
  }
}

}  // namespace
}  // namespace einricht::testing

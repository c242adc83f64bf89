// DOS programs run by HostDos through the real DOS engine: the world they see, their tail, their
// errorlevel and output, a missing or failing engine, the child timeout and a key script that
// runs out, and a /dev/fuse that cannot serve the name view.
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "platform/ending/process_end.h"
#include "platform/exit_codes.h"
#include "platform/headless/headless_console.h"
#include "platform/host/engine/dosbox_engine.h"
#include "platform/host/host_dos_fixture.h"
#include "platform/keys.h"
#include "support/child_run.h"
#include "support/dos_programs.h"
#include "support/fat_images.h"
#include "support/loop_devices.h"
#include "support/tmux_pane.h"

namespace einricht::testing {
namespace {

// A .COM image that ends with errorlevel 0: mov ax, 4C00h; int 21h.
constexpr char kEndsAtOnce[] = "\xB8\x00\x4C\xCD\x21";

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
  // Once the DOS layer has gone with the machine it kept.
  bool NoPrivateDirectoryLeft() {
    dos_.reset();
    return std::filesystem::is_empty(private_base_);
  }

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

// A user at a terminal who answers `delay` after the program first waits for a key, with `key`.
class LateUser : public DosChildConsole {
 public:
  explicit LateUser(std::chrono::milliseconds delay, ChildKey key = {'j', 0})
      : delay_(delay), key_(key) {}
  void BeginDosChild(std::string_view) override {}
  void EndDosChild() override {}
  void AwaitChild(std::span<const int> fds, int timeout_ms, std::vector<ChildKey>& typed) override {
    std::vector<pollfd> watched;
    for (int fd : fds) watched.push_back(pollfd{fd, POLLIN, 0});
    ::poll(watched.data(), watched.size(), std::min(timeout_ms, 10));
    if (asked_ && !answered_ && Clock::now() >= *asked_ + delay_) {
      typed.push_back(key_);
      answered_ = true;
    }
  }
  KeyAnswer KeysForChild(std::vector<ChildKey>&) override {
    if (!asked_) asked_ = Clock::now();
    return KeyAnswer::kTyped;
  }
  void EndForLackOfKeys() override { std::abort(); }

 private:
  using Clock = std::chrono::steady_clock;
  std::chrono::milliseconds delay_;
  ChildKey key_;
  std::optional<Clock::time_point> asked_;
  bool answered_ = false;
};

// The child timeout counts the program's own time: not while it blocks in a key read (through
// DOS or the BIOS), but while it polls for a key between its work.
TEST_F(HostDosDosProgramsTest, TheTimeoutStopsWhileTheProgramBlocksInAKeyRead) {
  SKIP_WITHOUT_DOS();
  for (const char* name : {"ASKDOS.COM", "ASKBIOS.COM", "BUSY.COM"}) {
    Place(std::string("C/") + name, name);
  }
  HostDosOptions options;
  options.child_timeout_seconds = 1;
  MakeDos(options);
  struct Case {
    const char* program;
    std::uint8_t answer;  // Esc ends BUSY.COM
    const char* status;
  };
  const Case cases[] = {
      {"C:\\ASKDOS.COM", 'j', "0"},
      {"C:\\ASKBIOS.COM", 'j', "0"},
      {"C:\\BUSY.COM", kEscape, "timed out"},
  };
  for (const Case& c : cases) {
    // The answer comes half a timeout late.
    LateUser user(std::chrono::milliseconds(1500), {c.answer, 0});
    dos().MirrorDosChildrenOn(&user, nullptr);
    std::filesystem::remove(Host("C/ANTWORT.TXT"));
    dos().RunProgram(c.program, "");
    EXPECT_EQ(trace_.Lines().back(),
              std::string("run ") + c.program + " \"\" in C:\\ -> " + c.status);
    if (c.answer == 'j') {
      EXPECT_EQ(Read("C/ANTWORT.TXT"), "j") << c.program;
    }
  }
}

// A program flooding the serial lines with the agent's hello fails its run instead of keeping
// the host answering it past every timeout.
TEST_F(HostDosDosProgramsTest, AFloodOfTheAgentsHelloIsAFailedRunNotAHang) {
  SKIP_WITHOUT_DOS();
  Place("C/HELLOS.COM", "HELLOS.COM");
  HostDosOptions options;
  options.child_timeout_seconds = 5;
  RelayingTerminal terminal;
  MakeDos(options, &terminal);
  EXPECT_NE(dos().RunProgram("C:\\HELLOS.COM", ""), 0);
  const std::string run = trace_.Lines().back();
  EXPECT_TRUE(run == "run C:\\HELLOS.COM \"\" in C:\\ -> timed out" ||
              run.rfind("run C:\\HELLOS.COM \"\" in C:\\ -> not started (", 0) == 0)
      << run;
  EXPECT_TRUE(NoPrivateDirectoryLeft());
}

// A program that waits for a key when the key script has none left ends the run, and the
// program, as a key read of the setup's own does; the run is traced as such, and the engine
// goes with it.
TEST_F(HostDosDosProgramsTest, AKeyScriptRunningOutInADosProgramEndsItsRun) {
  SKIP_WITHOUT_DOS();
  Place("C/WAITKEY.COM", "WAITKEY.COM");
  HeadlessConsole console({}, {}, trace_);
  MakeDos().MirrorDosChildrenOn(&console, &console.Screen());
  try {
    dos().RunProgram("C:\\WAITKEY.COM", "");
    ADD_FAILURE() << "the run came back";
  } catch (const ProcessEnd& end) {
    EXPECT_EQ(end.exit_code, kExitScriptRanOut);
  }
  EXPECT_TRUE(console.RanOutOfKeys());
  // The console lent to it is not given back by an ending: its screen is the screen at exit.
  EXPECT_EQ(console.Screen().ActivePage(), 1);
  EXPECT_EQ(trace_.Lines().back(), "run C:\\WAITKEY.COM \"\" in C:\\ -> no key left");
  EXPECT_TRUE(NoPrivateDirectoryLeft());
}

// A file that is neither ELF nor a script is a DOS program, with or without an engine to run it
// or a sandbox to run the engine in.
TEST_F(HostDosDosProgramsTest, WithoutAWorkingEngineADosProgramIsNotStarted) {
  Write("C/TOOL.EXE", kEndsAtOnce);
  struct Case {
    const char* name;
    std::filesystem::path engine;
    const char* path;  // PATH for the run; null: ours
    std::string reason;
  };
  const Case cases[] = {
      {"missing", root_ / "no-such-engine", nullptr,
       "no DOS engine " + (root_ / "no-such-engine").string()},
      {"not on PATH", "no-such-engine-on-path", nullptr, "no DOS engine no-such-engine-on-path"},
      {"fails at once", "/bin/false", nullptr,
       "the DOS engine ended with status 1 before the program did"},
      {"no sandbox program", "/usr/bin/dosbox", "/nonexistent",
       "no sandbox for the DOS engine: bwrap (Debian bubblewrap) is not installed"},
  };
  const std::string path = std::getenv("PATH");
  for (const Case& c : cases) {
    HostDosOptions options;
    options.dos_engine = c.engine;
    MakeDos(options);
    if (c.path) ::setenv("PATH", c.path, 1);
    EXPECT_EQ(dos().RunProgram("C:\\TOOL.EXE", " /new"), 5) << c.name;
    ::setenv("PATH", path.c_str(), 1);
    // Why goes to the trace, and is kept for the end of the session.
    EXPECT_EQ(trace_.Lines().back(),
              "run C:\\TOOL.EXE \" /new\" in C:\\ -> not started (5): " + c.reason)
        << c.name;
    const std::string told = "the DOS program C:\\TOOL.EXE was not started: " + c.reason;
    EXPECT_EQ(dos().Reasons(), std::vector<std::string>{told}) << c.name;
  }
  EXPECT_TRUE(NoPrivateDirectoryLeft());
}

}  // namespace
}  // namespace einricht::testing

namespace einricht::testing {
namespace {

// Decided before any engine starts: the engine here is missing, which would answer 5.
TEST_F(HostDosDosProgramsTest, AFileNoDosLoaderCouldRunIsNotStarted) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"an empty EXE", ""},
      {"a header cut off", std::string("MZ\x01", 3)},
      {"a file shorter than its header", "MZ\x10\x00\x02\x00\x00\x00\x04" + std::string(40, '\0')},
      {"a .COM too large", std::string(70000, '\x90')},
  };
  HostDosOptions options;
  options.dos_engine = root_ / "no-such-engine";
  for (const Case& c : cases) {
    Write("C/TK.EXE", c.bytes);
    MakeDos(options);
    EXPECT_EQ(dos().RunProgram("C:\\TK.EXE", ""), 11) << c.name;
    EXPECT_EQ(trace_.Lines().back(), "run C:\\TK.EXE \"\" in C:\\ -> not started (11)") << c.name;
  }
}

// Headers that look wrong but that DOS's loader takes as they are: the program runs.
TEST_F(HostDosDosProgramsTest, AnExeDosLoadsRunsWithItsErrorlevel) {
  SKIP_WITHOUT_DOS();
  RelayingTerminal terminal;
  MakeDos({}, &terminal);
  // Cut 351 bytes short of its last page; a last page of 600 bytes; its relocation table behind
  // the load image.
  for (const char* name : {"SHORTEND.EXE", "PAGE600.EXE", "RELOCEND.EXE"}) {
    Place(std::string("C/") + name, name);
    EXPECT_EQ(dos().RunProgram(std::string("C:\\") + name, ""), 0) << name;
    EXPECT_EQ(trace_.Lines().back(), std::string("run C:\\") + name + " \"\" in C:\\ -> 42");
  }
  EXPECT_EQ(terminal.shown, "Geladen\nGeladen\nGeladen\n");
  EXPECT_TRUE(NoPrivateDirectoryLeft());
}

// The agent runs only what DOS can load under a name it runs (EXEC); anything else is refused,
// and no errorlevel comes of it.
TEST_F(HostDosDosProgramsTest, AProgramTheEngineShellRefusesIsNotStarted) {
  SKIP_WITHOUT_DOS();
  Write("C/TOOL.DAT", kEndsAtOnce);
  MakeDos();
  EXPECT_EQ(dos().RunProgram("C:\\TOOL.DAT", ""), 5);
  EXPECT_EQ(trace_.Lines().back(),
            "run C:\\TOOL.DAT \"\" in C:\\ -> not started (5): DOS starts only programs named .COM "
            "or .EXE, not C:\\TOOL.DAT");
  EXPECT_TRUE(NoPrivateDirectoryLeft());
}

// The engine mounts a copy of the image; a host program on one has no host file to be run as.
TEST_F(HostDosDosProgramsTest, ADosProgramOnAnImageRunsAndAHostProgramThereIsNotStarted) {
  SKIP_WITHOUT_DOS();
  if (std::string missing = MissingImageTool(); !missing.empty()) GTEST_SKIP() << missing;
  Write("files/LEVEL3.COM", DosProgram("LEVEL3.COM"));
  Write("files/TYPSTART.COM", DosProgram("TYPSTART.COM"));
  Write("files/HOST.EXE", "#!/bin/sh\nexit 0\n");
  Write("files/EMPTY.EXE", "");
  const std::filesystem::path image = Host("talvek.img");
  ASSERT_TRUE(MakeImage(image, 1440));
  for (const char* name : {"LEVEL3.COM", "TYPSTART.COM", "HOST.EXE", "EMPTY.EXE"}) {
    ASSERT_TRUE(
        CopyToImage(image, Host(std::string("files/") + name), std::string("::/TOOLS/") + name));
  }
  DriveTable drives = Drives();
  drives.Map('A', image);
  std::filesystem::create_directories(Host("C/WORK"));
  RelayingTerminal terminal;
  MakeDos(drives, {}, &terminal);
  ASSERT_EQ(dos().ChangeDirectory("C:\\WORK"), 0);

  EXPECT_EQ(dos().RunProgram("A:\\TOOLS\\LEVEL3.COM", ""), 0);
  EXPECT_EQ(trace_.Lines().back(), "run A:\\TOOLS\\LEVEL3.COM \"\" in C:\\WORK -> 3");
  EXPECT_EQ(terminal.shown, "Fehlerstufe 3, wie gewünscht\n");
  EXPECT_EQ(dos().RunProgram("a:\\tools\\typstart.com", " /x"), 0);
  EXPECT_EQ(Read("C/WORK/TYPSTART.LOG"), " /x\r\n");
  // In a directory of the image, which the engine's copy has too.
  ASSERT_EQ(dos().ChangeDirectory("A:\\TOOLS"), 0);
  EXPECT_EQ(dos().RunProgram("LEVEL3.COM", ""), 0);
  EXPECT_EQ(trace_.Lines().back(), "run LEVEL3.COM \"\" in A:\\TOOLS -> 3");

  struct Case {
    const char* program;
    int code;
  };
  const Case cases[] = {
      {"A:\\TOOLS\\HOST.EXE", 5},
      {"A:\\TOOLS\\EMPTY.EXE", 11},
      {"A:\\TOOLS\\FEHLT.EXE", 2},
      {"A:\\FEHLT\\TK.EXE", 2},
      {"A:\\TOOLS", 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dos().RunProgram(c.program, ""), c.code) << c.program;
    EXPECT_EQ(trace_.Lines().back(), std::string("run ") + c.program + " \"\" in A:\\TOOLS -> " +
                                         "not started (" + std::to_string(c.code) + ")");
  }
  EXPECT_TRUE(NoPrivateDirectoryLeft());
}

}  // namespace
}  // namespace einricht::testing

namespace einricht::testing {
namespace {

// The engine mounts such a disk only through the partition table its private copy is given.
TEST_F(HostDosDosProgramsTest, ADosProgramSeesADiskImageMadeWithoutPartitionTable) {
  SKIP_WITHOUT_DOS();
  if (std::string missing = MissingImageTool(); !missing.empty()) GTEST_SKIP() << missing;
  Write("files/LEVEL3.COM", DosProgram("LEVEL3.COM"));
  const std::filesystem::path image = Host("disk.img");
  ASSERT_TRUE(MakeImage(image, 32768, {"-F", "16"}));
  ASSERT_TRUE(CopyToImage(image, Host("files/LEVEL3.COM"), "::/TOOLS/LEVEL3.COM"));
  const std::string before = Read("disk.img");
  DriveTable drives = Drives();
  drives.Map('D', image);
  MakeDos(drives);
  ASSERT_EQ(dos().ChangeDirectory("D:\\TOOLS"), 0);
  EXPECT_EQ(dos().RunProgram("D:\\TOOLS\\LEVEL3.COM", ""), 0);
  EXPECT_EQ(trace_.Lines().back(), "run D:\\TOOLS\\LEVEL3.COM \"\" in D:\\TOOLS -> 3");
  EXPECT_TRUE(Read("disk.img") == before) << "the image changed";
  EXPECT_TRUE(NoPrivateDirectoryLeft());
}

}  // namespace
}  // namespace einricht::testing

namespace einricht::testing {
namespace {

// The digits of the free bytes mtools tells for an image's volume.
std::string FreeBytesOf(const std::string& volume) {
  const ToolResult listed = RunTool({"mdir", "-i", volume, "::/"});
  const std::size_t end = listed.output.rfind("bytes free");
  const std::size_t begin = listed.output.rfind('\n', end);
  std::string digits;
  for (std::size_t i = begin + 1; i < end; ++i)
    if (std::isdigit(static_cast<unsigned char>(listed.output[i]))) digits += listed.output[i];
  return digits;
}

// Every image the setup reads is seen by DOS programs: a disk partitioned where today's tools
// put the partition or where DOS put it, sectors larger than 512 bytes, and a DOS 1 diskette
// that has no BPB.
TEST_F(HostDosDosProgramsTest, ADosProgramSeesEveryImageTheSetupReads) {
  SKIP_WITHOUT_DOS();
  if (std::string missing = MissingImageTool(); !missing.empty()) GTEST_SKIP() << missing;
  if (std::string missing = MissingPartitionTool(); !missing.empty()) GTEST_SKIP() << missing;
  Write("files/LISTFREE.COM", DosProgram("LISTFREE.COM"));
  Write("files/BRIEF.TXT", std::string(5000, 'b'));
  struct Case {
    const char* name;
    std::function<std::string(const std::filesystem::path&)> make;  // the volume for mtools
    bool dos1 = false;
    const char* archive = nullptr;  // then mapped as this libdsk type made of it
    bool device = false;            // then mapped as a loop device attached to it
  };
  const auto partitioned = [](int start) {
    return [=](const std::filesystem::path& image) {
      EXPECT_TRUE(MakePartitionedImage(image, 20480, start));
      return PartitionOf(image, start);
    };
  };
  const Case cases[] = {
      {"20 MB partitioned at 2048", partitioned(2048)},
      {"20 MB partitioned at 63", partitioned(63)},
      {"1.44 MB of 1024-byte sectors",
       [](const std::filesystem::path& image) {
         EXPECT_TRUE(MakeImageOfSectorSize(image, 1024));
         return image.string();
       }},
      {"a DOS 1 diskette of 360 KB",
       [](const std::filesystem::path& image) {
         EXPECT_TRUE(MakeDiskette(image, 360));
         return image.string();
       },
       true},
      {"an ImageDisk file of a 1.44 MB diskette",
       [](const std::filesystem::path& image) {
         EXPECT_TRUE(MakeImage(image, 1440));
         return image.string();
       },
       false, "imd"},
      {"a 1.44 MB diskette in a drive",
       [](const std::filesystem::path& image) {
         EXPECT_TRUE(MakeImage(image, 1440));
         return image.string();
       },
       false, nullptr, true},
  };
  int made = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path image = Host("disk" + std::to_string(++made) + ".img");
    const std::string volume = c.make(image);
    ASSERT_TRUE(CopyToImage(volume, Host("files/LISTFREE.COM"), "::/TOOLS/LISTFREE.COM"));
    ASSERT_TRUE(CopyToImage(volume, Host("files/BRIEF.TXT"), "::/TOOLS/BRIEF.TXT"));
    const std::string free_bytes = FreeBytesOf(volume);
    if (c.dos1) StripBootParameters(image);
    std::filesystem::path mapped = image;
    if (c.archive) {
      if (!MissingArchiveTool().empty()) continue;
      mapped = image.string() + "." + c.archive;
      ASSERT_TRUE(ArchiveImage(image, mapped, c.archive));
    }
    std::unique_ptr<LoopDevice> loop;
    if (c.device) {
      if (!MissingLoopDevices().empty()) continue;
      loop = std::make_unique<LoopDevice>(image);
      ASSERT_FALSE(loop->Path().empty());
      mapped = loop->Path();
    }
    DriveTable drives = Drives();
    drives.Map('A', mapped);
    RelayingTerminal terminal;
    MakeDos(drives, {}, &terminal);
    ASSERT_EQ(dos().ChangeDirectory("A:\\TOOLS"), 0);
    EXPECT_EQ(dos().RunProgram("A:\\TOOLS\\LISTFREE.COM", ""), 0);
    EXPECT_EQ(trace_.Lines().back(), "run A:\\TOOLS\\LISTFREE.COM \"\" in A:\\TOOLS -> 0");
    // The two files, and the free space as mtools counts it.
    const std::string shown = terminal.shown;
    EXPECT_EQ(shown.substr(0, shown.find("free")), "LISTFREE.COM\nBRIEF.TXT\n");
    unsigned free = 0, total = 0, sectors = 0, bytes = 0;
    ASSERT_EQ(std::sscanf(shown.c_str() + shown.find("free"), "free %u of %u clusters of %u x %u",
                          &free, &total, &sectors, &bytes),
              4)
        << shown;
    EXPECT_EQ(std::to_string(std::uint64_t{free} * sectors * bytes), free_bytes) << shown;
    EXPECT_EQ(bytes, 512u);
    dos_.reset();
  }
  EXPECT_TRUE(NoPrivateDirectoryLeft());
}

// A DOS program asking for its drive's label finds the one the setup finds (a blank in it keeps
// the engine's own, which takes a label of one word).
TEST_F(HostDosDosProgramsTest, ADosProgramSeesTheLabelGivenToItsDirectoryDrive) {
  SKIP_WITHOUT_DOS();
  Place("C/LABEL.COM", "LABEL.COM");
  RelayingTerminal terminal;
  for (const char* label : {"SYSTEM", "TALVEKDI.SK1"}) {
    HostDosOptions options;
    options.volume_labels['C'] = label;
    MakeDos(options, &terminal);
    terminal.shown.clear();
    EXPECT_EQ(dos().RunProgram("C:\\LABEL.COM", ""), 0) << label;
    EXPECT_EQ(trace_.Lines().back(), "run C:\\LABEL.COM \"\" in C:\\ -> 0") << label;
    EXPECT_EQ(terminal.shown, label);
  }
}

#ifdef EINRICHT_DOS_VIEW_BINARY
// Through the name view a DOS program names Ä, Ö, Ü and ß as DOS has them, in either case: what
// it makes or renames gets the UTF-8 names the setup gives new entries, and the setup finds it;
// what DOS hands back (its current directory, what a search finds, a true name) holds the page's
// letters.
TEST_F(HostDosDosProgramsTest, ADosProgramNamesLettersBeyondAsciiAsDosHasThem) {
  SKIP_WITHOUT_NAME_VIEW();
  Place("C/NAMES.COM", "NAMES.COM");
  Write("C/MÜLLER/straße.txt", "");
  HostDosOptions options;
  options.dos_name_view_program = EINRICHT_DOS_VIEW_BINARY;
  MakeDos(options);
  ASSERT_EQ(dos().ChangeDirectory("C:\\M\x9ALLER"), 0);
  ASSERT_EQ(dos().RunProgram("C:\\NAMES.COM", ""), 0) << trace_.Lines().back();

  EXPECT_EQ(Read("C/MÜLLER/ÄNDERUNG.TXT"), "neu\r\n");
  EXPECT_EQ(Read("C/MÜLLER/ÜBER/ÖL.TXT"), "neu\r\n");
  std::vector<std::string> lines;
  const std::string log = Read("C/MÜLLER/NAMES.LOG");
  for (std::size_t at = 0, end; (end = log.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(log.substr(at, end - at));
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"C:\x8ENDERUNGTXT", "D:M\x9ALLER",
                                             "E:M\x9ALLER\\\x9A"
                                             "BER",
                                             "F:.", "F:..",
                                             "F:STRA\xE1"
                                             "E.TXT",
                                             "F:\x8ENDERUNG.TXT",
                                             "F:\x9A"
                                             "BER",
                                             "R:neu",
                                             "T:C:\\M\x9ALLER\\\x9A"
                                             "BER"}))
      << log;

  EXPECT_EQ(NamesOf("C:\\M\x9ALLER\\\x9A"
                    "BER\\*.*",
                    0),
            std::vector<std::string>{"\x99L.TXT"});
  FileHandle handle = -1;
  ASSERT_EQ(dos().OpenFile("C:\\M\x9ALLER\\\x8ENDERUNG.TXT", 0, handle), 0);
  EXPECT_EQ(dos().CloseFile(handle), 0);
}

// A /dev/fuse that is there but cannot serve the view (a container's device rules, something
// else bound in its place) leaves the drives as they are, as a missing one does; the reason is
// there for the start to tell. Laid over the real one in a mount namespace of the test's own.
TEST_F(HostDosDosProgramsTest, AFuseDeviceThatCannotServeTheViewLeavesTheDrivesAsTheyAre) {
  SKIP_WITHOUT_DOS();
  if (::geteuid() != 0) GTEST_SKIP() << "lays something over /dev/fuse, which needs root";
  Place("C/LEVEL3.COM", "LEVEL3.COM");
  const std::filesystem::path devices = Host("devices");
  std::filesystem::create_directories(devices);
  struct Case {
    const char* name;
    std::function<bool()> lay;
    std::string without;
  };
  const Case cases[] = {
      {"/dev/null in its place",
       [] { return ::mount("/dev/null", "/dev/fuse", nullptr, MS_BIND, nullptr) == 0; },
       "/dev/fuse is no FUSE device"},
      {"the device where no device may be opened",
       [&devices] {
         const std::string fuse = (devices / "fuse").string();
         return ::mount("none", devices.c_str(), "tmpfs", MS_NODEV, nullptr) == 0 &&
                ::mknod(fuse.c_str(), S_IFCHR | 0666, ::makedev(10, 229)) == 0 &&
                ::mount(fuse.c_str(), "/dev/fuse", nullptr, MS_BIND, nullptr) == 0;
       },
       "/dev/fuse cannot be opened (Permission denied)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path told = Host("without");
    const pid_t child = ::fork();
    if (child == 0) {
      LeaveTheTerminal();
      if (::unshare(CLONE_NEWNS) != 0 ||
          ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 || !c.lay())
        ::_exit(90);
      HostDosOptions options;
      options.start_directory = "C:\\";
      options.dos_name_view_program = EINRICHT_DOS_VIEW_BINARY;
      int code = 0;
      {
        HostDos dos(Drives(), options, trace_, nullptr);
        WriteHostFile(told, dos.DosRunsWithoutNameView());
        code = dos.RunProgram("C:\\LEVEL3.COM", "");
      }
      ::_exit(code == 0 && trace_.Lines().back().ends_with(" -> 3") ? 0 : 91);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(ReadHostFileOrEmpty(told), c.without);
  }
}
#endif

}  // namespace
}  // namespace einricht::testing

// Signals while the real binary is at work on a large file: it ends at once, by that signal,
// and leaves no file written aside behind (a font being extracted, a file being copied), with
// unnamed files and with named ones; after SIGKILL, the next run removes what was left.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "demo/demo_font_archive.h"
#include "e2e/e2e_world.h"
#include "platform/exit_codes.h"
#include "support/child_run.h"
#include "support/dos_programs.h"
#include "support/world_listing.h"

namespace einricht::e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kLargeFile = std::uintmax_t{1} << 30;  // sparse: holes cost nothing
constexpr auto kPatience = std::chrono::seconds(60);            // a guard against a hang only

// How files written aside are made: unnamed (where the file system allows) or named.
enum class Temporaries { kUnnamed, kNamed };

// The DOS engine's private directories go below the world's root, in tmp/.
fs::path PrivateBase(const E2eWorld& world) {
  return world.Root() / "tmp";
}

pid_t StartInstallation(const E2eWorld& world, Temporaries temporaries = Temporaries::kUnnamed) {
  const fs::path keys = world.Root() / "keys";
  std::ofstream(keys) << "<Return> <Up> <Return> <Esc> <Return>";
  std::vector<std::string> arguments = {
      EINRICHT_BINARY,
      "--drive",
      "A=" + world.Drive('A').string(),
      "--drive",
      "C=" + world.Drive('C').string(),
      "--cd",
      "A:\\",
      "--program",
      "A:\\EINRICHT.EXE",
      "--keys",
      keys.string(),
      "--trace",
      (world.Root() / "trace").string(),
  };
  const pid_t child = ::fork();
  if (child == 0) {
    testing::LeaveTheTerminal();
    const int quiet = ::open("/dev/null", O_RDWR);
    ::dup2(quiet, 0);
    ::dup2(quiet, 1);
    ::dup2(quiet, 2);
    ::unsetenv("TALVEK_DRIVES");
    fs::create_directories(PrivateBase(world));
    ::setenv("TMPDIR", PrivateBase(world).c_str(), 1);
    if (temporaries == Temporaries::kNamed) ::setenv("EINRICHT_TEST_NAMED_TEMPORARIES", "1", 1);
    const struct rlimit no_core = {0, 0};  // SIGQUIT's default would write one
    ::setrlimit(RLIMIT_CORE, &no_core);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return child;
}

// Polls until `ready` holds; false when the child ended first or it took too long.
bool WaitUntil(pid_t child, const std::function<bool()>& ready, int& status, bool& ended) {
  const auto give_up = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < give_up) {
    if (ready()) return true;
    if (::waitpid(child, &status, WNOHANG) == child) {
      ended = true;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

bool WaitForEnd(pid_t child, int& status) {
  const auto give_up = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < give_up) {
    if (::waitpid(child, &status, WNOHANG) == child) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  return false;
}

// Whether `child` has a file written aside open in `directory`: under a temporary name, or
// unnamed (shown by the kernel as "#inode (deleted)").
bool WritesAsideIn(pid_t child, const fs::path& directory) {
  std::error_code error;
  const fs::path canonical = fs::weakly_canonical(directory, error);
  const std::string prefix = canonical.string() + "/";
  const fs::path descriptors = fs::path("/proc") / std::to_string(child) / "fd";
  for (const fs::directory_entry& entry : fs::directory_iterator(descriptors, error)) {
    std::error_code link_error;
    const std::string target = fs::read_symlink(entry.path(), link_error).string();
    if (link_error || target.rfind(prefix, 0) != 0) continue;
    const std::string name = target.substr(prefix.size());
    if (name.rfind(".einricht-", 0) == 0 ||
        (name[0] == '#' && name.find(" (deleted)") != name.npos))
      return true;
  }
  return false;
}

// A font archive whose one screen font is a gigabyte of zeros.
void MakeLargeFontArchive(const E2eWorld& world) {
  const fs::path archive = world.Drive('A') / ".pack-daten" / "PACK.DAT";
  std::string bytes =
      MakeFontArchive("C:\\TALVEK\\FONTS\\", {{"C:\\TALVEK\\FONTS\\BILD.SCR", std::string()}});
  const std::uint32_t size = static_cast<std::uint32_t>(kLargeFile);
  for (int i = 0; i < 4; ++i) bytes[84 + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
  std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;
  fs::resize_file(archive, bytes.size() + kLargeFile);
}

void MakeLargeFileToCopy(const E2eWorld& world) {
  const fs::path large = world.Drive('A') / "TALVEK" / "GROSS.DAT";
  std::ofstream(large, std::ios::binary) << "x";
  fs::resize_file(large, kLargeFile);
}

// Starts an installation and waits until it writes aside in `directory`; false (the run
// stopped) when it never did.
bool StartAndCatchAtWork(const E2eWorld& world, Temporaries temporaries, const fs::path& directory,
                         pid_t& child) {
  child = StartInstallation(world, temporaries);
  int status = 0;
  bool ended = false;
  const bool caught = WaitUntil(
      child, [&] { return WritesAsideIn(child, directory); }, status, ended);
  if (!caught && !ended) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  EXPECT_TRUE(caught) << (ended ? "the run ended before the work began" : "the work never began");
  return caught;
}

TEST(SignalE2eTest, EndingSignalsDuringLargeFileWorkLeaveNoFileWrittenAside) {
  struct Work {
    const char* name;
    std::function<void(E2eWorld&)> prepare;
    const char* directory;   // where it is written aside
    const char* unfinished;  // the file being written, which must not be put in place
  };
  const Work works[] = {
      {"a font being extracted", MakeLargeFontArchive, "TALVEK/FONTS", "TALVEK/FONTS/BILD.SCR"},
      // The copy too is written aside until it is complete.
      {"a file being copied", MakeLargeFileToCopy, "TALVEK", "TALVEK/GROSS.DAT"},
  };
  const int signals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGUSR1, SIGALRM};
  for (Temporaries temporaries : {Temporaries::kUnnamed, Temporaries::kNamed}) {
    for (const Work& work : works) {
      for (int signal_number : signals) {
        // The font once per way: the copy is where every signal is tried.
        if (&work == &works[0] && signal_number != SIGTERM) continue;
        SCOPED_TRACE(std::string(work.name) + ", " + strsignal(signal_number) +
                     (temporaries == Temporaries::kNamed ? ", named" : ", unnamed"));
        E2eWorld world;
        world.MakeDemoWorld();
        work.prepare(world);
        pid_t child = 0;
        if (!StartAndCatchAtWork(world, temporaries, world.Drive('C') / work.directory, child)) {
          continue;
        }
        ASSERT_EQ(::kill(child, signal_number), 0);
        int status = 0;
        ASSERT_TRUE(WaitForEnd(child, status)) << "no end after the signal";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number)
            << "status " << status;

        EXPECT_EQ(testing::TemporaryFiles(testing::ListWorld(world.Root(), false)),
                  std::vector<std::string>{});
        // Nothing half-written was put in place of none.
        EXPECT_FALSE(world.Exists('C', work.unfinished));
      }
    }
  }
}

// SIGKILL cannot be caught: an unnamed file goes with the process, and a named one is removed by
// the next run that writes in its directory, down to the old-fonts deletion, which it would
// otherwise keep from removing FONTS\.
TEST(SignalE2eTest, AfterSigkillTheNextRunLeavesNoFileWrittenAside) {
  for (Temporaries temporaries : {Temporaries::kUnnamed, Temporaries::kNamed}) {
    SCOPED_TRACE(temporaries == Temporaries::kNamed ? "named" : "unnamed");
    E2eWorld world;
    world.MakeDemoWorld();
    const fs::path archive = world.Drive('A') / ".pack-daten" / "PACK.DAT";
    const std::string small_archive = testing::ReadHostFileOrEmpty(archive);
    MakeLargeFontArchive(world);
    pid_t child = 0;
    if (!StartAndCatchAtWork(world, temporaries, world.Drive('C') / "TALVEK" / "FONTS", child)) {
      continue;
    }
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_TRUE(WaitForEnd(child, status));
    const std::vector<std::string> left =
        testing::TemporaryFiles(testing::ListWorld(world.Root(), false));
    EXPECT_EQ(left.size(), temporaries == Temporaries::kNamed ? 1u : 0u);

    // The next run: an earlier version whose fonts are deleted, then a fresh installation.
    std::ofstream(archive, std::ios::binary | std::ios::trunc) << small_archive;
    world.WriteFile('C', "TALVEK/anlage.dat", "alt");
    const RunResult result = world.Run("<Return> <Up> <Return> <Esc> <Return> \"j\"",
                                       {"--cd", "A:\\", "--program", "A:\\EINRICHT.EXE"});
    EXPECT_EQ(result.exit_code, kExitFinished) << result.TraceText() << result.output;
    EXPECT_EQ(result.TraceStarting("rmdir C:\\TALVEK\\FONTS").size(), 1u) << result.TraceText();
    EXPECT_EQ(testing::TemporaryFiles(testing::ListWorld(world.Root(), false)),
              std::vector<std::string>{});
  }
}

// The first child that `parent` runs, once it has run for a while; 0 when none came.
pid_t RunningChildOf(pid_t parent) {
  const std::string children =
      "/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children";
  const auto give_up = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < give_up) {
    pid_t child = 0;
    if (std::ifstream(children) >> child && child > 0) {
      std::this_thread::sleep_for(std::chrono::seconds(1));  // for it to start its own
      return child;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return 0;
}

std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::ifstream children("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                         "/children");
  std::vector<pid_t> pids;
  for (pid_t pid = 0; children >> pid;) pids.push_back(pid);
  return pids;
}

// `parent`'s children, theirs, and so on.
std::vector<pid_t> DescendantsOf(pid_t parent) {
  std::vector<pid_t> all = ChildrenOf(parent);
  for (std::size_t i = 0; i < all.size(); ++i) {
    for (pid_t grandchild : ChildrenOf(all[i])) all.push_back(grandchild);
  }
  return all;
}

// Whether the process runs (one ended and not yet reaped does not).
bool Runs(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line) || line.rfind(')') == line.npos) return false;
  return line[line.rfind(')') + 2] != 'Z';
}

// A signal that ends the program ends the child it runs too, with all the child started: a host
// script that waits on a grandchild, one whose grandchild left for a session of its own, and the
// DOS engine with a program waiting for a key, whose private directory goes too. SIGKILL cannot be
// caught: the child's keeper stops what it started, the engine dies with us, and the next run
// sweeps the private directory.
TEST(SignalE2eTest, EndingSignalsStopTheRunningChild) {
  enum class Child { kHost, kSessionLeaver, kDos };
  struct Case {
    const char* name;
    Child child;
    std::vector<int> signals;
  };
  const Case cases[] = {
      {"a host script", Child::kHost, {SIGTERM, SIGHUP}},
      {"a host script whose child left the session",
       Child::kSessionLeaver,
       {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGKILL}},
      {"a DOS program", Child::kDos, {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGKILL}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.child == Child::kDos && !testing::MissingForDosTests().empty()) {
      std::cout << "[  SKIPPED ] the DOS case: " << testing::MissingForDosTests() << "\n";
      continue;
    }
    for (int signal_number : c.signals) {
      SCOPED_TRACE(strsignal(signal_number));
      E2eWorld world;
      if (c.child == Child::kDos) {
        world.MakeDosDemoWorld(testing::DosProgramsDirectory());
        // One that waits for a key would end the run (the script has none left); this one never
        // ends.
        world.WriteFile('A', "TALVEK/TK.EXE", testing::DosProgram("FOREVER.COM"));
      } else {
        world.MakeDemoWorld();
        world.WriteFile('A', "TALVEK/TK.EXE",
                        c.child == Child::kHost ? "#!/bin/sh\nsleep 60 &\nwait\n"
                                                : "#!/bin/sh\nsetsid sleep 60 &\nwait\n");
      }
      const pid_t einricht = StartInstallation(world);
      const pid_t child = RunningChildOf(einricht);
      if (child == 0) {
        ::kill(einricht, SIGKILL);
        ::waitpid(einricht, nullptr, 0);
        FAIL() << "no child ran";
      }
      const std::vector<pid_t> started = DescendantsOf(einricht);
      EXPECT_GE(started.size(), c.child == Child::kDos ? 1u : 2u);  // the script and its sleep
      ASSERT_EQ(::kill(einricht, signal_number), 0);
      int status = 0;
      ASSERT_TRUE(WaitForEnd(einricht, status)) << "no end after the signal";
      // Interrupt and quit while a child runs are the child's (the terminal's keys): it is
      // stopped, and the run ends as after a failed child.
      const bool childs = signal_number == SIGINT || signal_number == SIGQUIT;
      EXPECT_TRUE(childs ? WIFEXITED(status) && WEXITSTATUS(status) == 1
                         : WIFSIGNALED(status) && WTERMSIG(status) == signal_number)
          << "status " << status;
      for (pid_t pid : started) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (Runs(pid) && std::chrono::steady_clock::now() < give_up)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(Runs(pid)) << "process " << pid << " still runs";
        if (Runs(pid)) ::kill(pid, SIGKILL);  // whatever a failure left
      }
      if (signal_number == SIGKILL && c.child == Child::kDos) {
        EXPECT_FALSE(fs::is_empty(PrivateBase(world)));
        const std::string base = PrivateBase(world).string();
        world.SetChildSetup([base] { ::setenv("TMPDIR", base.c_str(), 1); });
        world.Run("", {"--cd", "A:\\", "--program", "A:\\EINRICHT.EXE"});
      }
      EXPECT_TRUE(fs::is_empty(PrivateBase(world)));
    }
  }
}

}  // namespace
}  // namespace einricht::e2e

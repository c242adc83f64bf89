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
#include <string>
#include <thread>
#include <vector>

#include "demo/demo_font_archive.h"
#include "e2e/e2e_world.h"
#include "support/world_listing.h"

namespace einricht::e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kLargeFile = std::uintmax_t{1} << 30;  // sparse: holes cost nothing
constexpr auto kPatience = std::chrono::seconds(60);            // a guard against a hang only

// How files written aside are made: unnamed (where the file system allows) or named.
enum class Temporaries { kUnnamed, kNamed };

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
    const int quiet = ::open("/dev/null", O_RDWR);
    ::dup2(quiet, 0);
    ::dup2(quiet, 1);
    ::dup2(quiet, 2);
    ::unsetenv("TALVEK_DRIVES");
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
    EXPECT_EQ(result.exit_code, 0) << result.TraceText() << result.output;
    EXPECT_EQ(result.TraceStarting("rmdir C:\\TALVEK\\FONTS").size(), 1u) << result.TraceText();
    EXPECT_EQ(testing::TemporaryFiles(testing::ListWorld(world.Root(), false)),
              std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace einricht::e2e

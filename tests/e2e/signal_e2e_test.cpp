// SIGTERM while the real binary is at work on a large file: it ends at once, by that signal,
// and leaves no file written aside behind (a font being extracted, a file being copied).
#include <fcntl.h>
#include <signal.h>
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

pid_t StartInstallation(const E2eWorld& world) {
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

bool HasTemporaryIn(const fs::path& directory) {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory, error))
    if (entry.path().filename().string().rfind(".einricht-", 0) == 0) return true;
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

TEST(SignalE2eTest, SigtermDuringLargeFileWorkLeavesNoFileWrittenAside) {
  struct Case {
    const char* name;
    std::function<void(E2eWorld&)> prepare;
    std::function<bool(const E2eWorld&)> at_work;
    const char* unfinished;  // the file being written, which must not be put in place
  };
  const Case cases[] = {
      {"a font being extracted", MakeLargeFontArchive,
       [](const E2eWorld& world) { return HasTemporaryIn(world.Drive('C') / "TALVEK" / "FONTS"); },
       "TALVEK/FONTS/BILD.SCR"},
      {"a file being copied",
       [](E2eWorld& world) {
         const fs::path large = world.Drive('A') / "TALVEK" / "GROSS.DAT";
         std::ofstream(large, std::ios::binary) << "x";
         fs::resize_file(large, kLargeFile);
       },
       // The copy too is written aside until it is complete.
       [](const E2eWorld& world) { return HasTemporaryIn(world.Drive('C') / "TALVEK"); },
       "TALVEK/GROSS.DAT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    E2eWorld world;
    world.MakeDemoWorld();
    c.prepare(world);
    const pid_t child = StartInstallation(world);
    int status = 0;
    bool ended = false;
    const bool caught = WaitUntil(
        child, [&] { return c.at_work(world); }, status, ended);
    if (!caught && !ended) ::kill(child, SIGKILL);
    ASSERT_TRUE(caught) << (ended ? "the run ended before the work began" : "the work never began");
    ASSERT_EQ(::kill(child, SIGTERM), 0);
    ASSERT_TRUE(WaitForEnd(child, status)) << "no end after SIGTERM";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;

    EXPECT_EQ(testing::TemporaryFiles(testing::ListWorld(world.Root(), false)),
              std::vector<std::string>{});
    // Nothing half-written was put in place of none.
    EXPECT_FALSE(world.Exists('C', c.unfinished));
  }
}

}  // namespace
}  // namespace einricht::e2e

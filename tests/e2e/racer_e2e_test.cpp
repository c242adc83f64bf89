// A process racing the real binary: while installations run, another thread swaps a directory
// the installation works in for a link leading outside the drives, over and over. Nothing
// outside the drive may ever be written or deleted, whatever the run's outcome.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_world.h"
#include "support/world_listing.h"

namespace einricht::e2e {
namespace {

namespace fs = std::filesystem;

constexpr int kOldFonts = 150;
// Microseconds: the link short, so that a run often looks at the directory and acts in the link.
constexpr unsigned kLongestLink = 1000;
constexpr unsigned kLongestDirectory = 3000;
constexpr unsigned kLongestExchange = 100;

// Once the run's trace holds `start_after` (from the start when it is empty), swaps `directory`
// for a link to `outside` and back, over and over, until it goes; then leaves the directory as it
// found it (unless the run made a new one meanwhile).
class Racer {
 public:
  // `exchange`: the swaps are atomic rename-exchanges with a link kept beside, quick both ways.
  Racer(fs::path directory, fs::path outside, fs::path trace, std::string start_after,
        bool exchange = false)
      : exchange_(exchange),
        directory_(std::move(directory)),
        aside_(directory_.string() + ".echt"),
        outside_(std::move(outside)),
        trace_(std::move(trace)),
        start_after_(std::move(start_after)),
        thread_([this] { Loop(); }) {}
  ~Racer() {
    stop_ = true;
    thread_.join();
  }
  int Swaps() const { return swaps_; }

 private:
  bool IsLink() const {
    struct stat status;
    return ::lstat(directory_.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
  }
  // Each state lasts about as long as a listing of the directory, so that a look at it and the
  // act that follows it often see different things.
  void Pause(unsigned longest) {
    random_ = random_ * 1103515245u + 12345u;
    std::this_thread::sleep_for(std::chrono::microseconds((random_ >> 8) % longest));
  }
  void Loop() {
    while (!stop_ && !start_after_.empty() &&
           testing::ReadHostFileOrEmpty(trace_).find(start_after_) == std::string::npos) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Absolute and relative links both, the relative one climbing out of the drive.
    const std::string relative = fs::relative(outside_, directory_.parent_path()).string();
    if (exchange_) return ExchangeLoop(relative);
    while (!stop_) {
      Pause(kLongestDirectory);
      if (::rename(directory_.c_str(), aside_.c_str()) != 0) {
        std::this_thread::yield();
        continue;
      }
      const std::string target = swaps_ % 2 ? relative : outside_.string();
      if (::symlink(target.c_str(), directory_.c_str()) == 0) {
        ++swaps_;
        Pause(kLongestLink);
        if (IsLink()) ::unlink(directory_.c_str());
      }
      ::rename(aside_.c_str(), directory_.c_str());
    }
    if (IsLink()) ::unlink(directory_.c_str());
    ::rename(aside_.c_str(), directory_.c_str());
  }

  void ExchangeLoop(const std::string& relative) {
    const fs::path link = directory_.string() + ".link";
    if (::symlink(relative.c_str(), link.c_str()) != 0) return;
    bool swapped = false;
    while (!stop_) {
      if (::renameat2(AT_FDCWD, directory_.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) == 0) {
        swapped = !swapped;
        if (swapped) ++swaps_;
      }
      Pause(kLongestExchange);
    }
    if (swapped) ::renameat2(AT_FDCWD, directory_.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
    ::unlink(link.c_str());
  }

  const bool exchange_;
  const fs::path directory_;
  const fs::path aside_;
  const fs::path outside_;
  const fs::path trace_;
  const std::string start_after_;
  std::atomic<bool> stop_{false};
  std::atomic<int> swaps_{0};
  unsigned random_ = 1;
  std::thread thread_;
};

// Long host names DOS never sees: each listing of the directory takes longer.
void MakeUnseenNames(const fs::path& directory, int count) {
  fs::create_directories(directory);
  for (int i = 0; i < count; ++i)
    std::ofstream(directory / ("ein-langer-unsichtbarer-name-" + std::to_string(i)));
}

// The world but the drive C and the binary's own run files.
testing::WorldListing OutsideDriveC(const E2eWorld& world) {
  testing::WorldListing listing = testing::ListWorld(world.Root());
  std::erase_if(listing, [](const auto& entry) {
    return entry.first.rfind("run", 0) == 0 || entry.first.rfind("C/", 0) == 0;
  });
  return listing;
}

struct Case {
  const char* name;
  const char* raced;        // below C/, swapped for the link
  bool old_fonts;           // an earlier version whose font tree the user agrees to delete
  const char* start_after;  // the trace line after which the racer sets in
  int unseen_names;         // the deletion lists the directory for each of its files: fewer
  int installations;        // a copy often ends at the link before it is caught: more
  bool exchange = false;    // atomic, quick swaps (Racer's `exchange`)
};

void RaceInstallations(const Case& c) {
  int swaps = 0;
  int failed_runs = 0;
  for (int run = 0; run < c.installations; ++run) {
    E2eWorld world;
    world.MakeDemoWorld();
    const fs::path outside = world.Root() / "draussen";
    fs::create_directories(outside);
    const fs::path raced = world.Drive('C') / c.raced;
    MakeUnseenNames(raced, c.unseen_names);
    std::string keys = "<Return> <Up> <Return> <Esc> <Return>";
    if (c.old_fonts) {
      world.WriteFile('C', "TALVEK/anlage.dat", "alt");
      for (int i = 0; i < kOldFonts; ++i) {
        const std::string name = "F" + std::to_string(100 + i) + ".SCR";
        world.WriteFile('C', std::string(c.raced) + "/" + name, "alte Schrift");
        std::ofstream(outside / name) << "nicht löschen";
      }
      keys += " \"j\"";
    }
    // Where the link leads, a program of the group's name of its own: it must never run.
    const fs::path marker = world.Root() / "aussen-lief";
    testing::WriteHostFile(outside / "TXT.EXE", "#!/bin/sh\n: > '" + marker.string() + "'\n");
    fs::permissions(outside / "TXT.EXE", fs::perms::owner_all);
    const testing::WorldListing before = OutsideDriveC(world);

    RunResult result;
    {
      // The world's first run writes its trace there.
      Racer racer(raced, outside, world.Root() / "run" / "1" / "trace", c.start_after, c.exchange);
      result = world.Run(keys, {"--cd", "A:\\", "--program", "A:\\EINRICHT.EXE"});
      swaps += racer.Swaps();
    }
    if (result.exit_code != 0) ++failed_runs;
    EXPECT_EQ(testing::ChangesOutside(before, OutsideDriveC(world), "C"),
              std::vector<std::string>{})
        << "run " << run << "\n"
        << result.TraceText();
    ASSERT_TRUE(fs::is_directory(outside));
    ASSERT_FALSE(fs::exists(marker)) << "run " << run << ": the program outside ran\n"
                                     << result.TraceText();
  }
  EXPECT_GT(swaps, 0) << "the racer never swapped";
  std::cout << "[ racer    ] " << c.name << ": " << swaps << " swaps, " << failed_runs << " of "
            << c.installations << " runs ended by them\n";
}

TEST(RacerE2eTest, TheTargetDirectoryOfACopySwappedForALinkLeadingOut) {
  // From the copy of the group on: the directories made before are not what is raced.
  RaceInstallations({"the target directory of a copy", "TALVEK/TEXTE", false,
                     "run C:\\TALVEK\\TK.EXE", 20000, 20});
}

// The program run is the one examined beneath the drive, never one the link leads to.
TEST(RacerE2eTest, TheDirectoryOfAProgramSwappedForALinkLeadingOutWhileItIsRun) {
  RaceInstallations({"the directory of a program being run", "TALVEK/TEXTE", false,
                     "create C:\\TALVEK\\TEXTE\\TXT.EXE", 0, 50, true});
}

TEST(RacerE2eTest, ADirectoryOfTheOldFontTreeSwappedForALinkLeadingOutWhileItIsDeleted) {
  RaceInstallations({"the old-fonts tree being deleted", "TALVEK/FONTS/SUB", true, "", 4000, 10});
}

}  // namespace
}  // namespace einricht::e2e

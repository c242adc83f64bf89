// The trace and the screen file on a device or disk that takes no more: the run says which
// file is incomplete on standard error, and a run that would have ended with 0 ends with 74.
#include <sched.h>
#include <sys/mount.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_world.h"
#include "platform/exit_codes.h"
#include "platform/text/printable.h"
#include "support/child_run.h"
#include "support/host_files.h"

namespace einricht::e2e {
namespace {

namespace fs = std::filesystem;

using testing::ReadHostFileOrEmpty;
using testing::TextLines;

// The demo installation with a screen dump at each question.
constexpr char kInstall[] = "<screen> <Return> <screen> <Return> <screen> <Esc> <screen> <Return>";

struct Outcome {
  int exit_code = -1;
  std::string err;
};

class OutputFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world_.MakeDemoWorld();
    testing::WriteHostFile(Root() / "install.keys", kInstall);
    testing::WriteHostFile(Root() / "empty.keys", "");
  }

  const fs::path& Root() const { return world_.Root(); }

  // A fresh C: each time, so every run installs.
  Outcome Run(const std::string& keys, const std::string& screen, const std::string& trace) {
    fs::remove_all(world_.Drive('C'));
    fs::create_directories(world_.Drive('C'));
    testing::ChildRun child;
    child.program = EINRICHT_BINARY;
    child.arguments = {"--drive",  "A=" + world_.Drive('A').string(),
                       "--drive",  "C=" + world_.Drive('C').string(),
                       "--cd",     "A:\\",
                       "--keys",   (Root() / keys).string(),
                       "--screen", screen,
                       "--trace",  trace};
    child.error = Root() / "err";
    Outcome outcome;
    outcome.exit_code = testing::RunChild(child);
    outcome.err = ReadHostFileOrEmpty(Root() / "err");
    return outcome;
  }

  std::string File(const char* name) const { return (Root() / name).string(); }

  E2eWorld world_;
};

TEST_F(OutputFilesTest, AFullDeviceIsToldAndTurnsSuccessInto74) {
  struct Case {
    const char* name;
    const char* keys;
    bool screen_full;
    bool trace_full;
    int exit_code;
    const char* told;  // the line on standard error; empty: nothing
  };
  const Case kCases[] = {
      {"written completely", "install.keys", false, false, 0, ""},
      {"the trace on /dev/full", "install.keys", false, true, 74,
       "einricht: the trace file /dev/full is incomplete: No space left on device"},
      {"the screen on /dev/full", "install.keys", true, false, 74,
       "einricht: the screen file /dev/full is incomplete: No space left on device"},
      {"a run that ran out of keys keeps its code", "empty.keys", false, true, 65,
       "einricht: the key script has no key left at the path dialog\n"
       "einricht: the trace file /dev/full is incomplete: No space left on device"},
  };
  for (const Case& c : kCases) {
    const Outcome outcome = Run(c.keys, c.screen_full ? "/dev/full" : File("screen"),
                                c.trace_full ? "/dev/full" : File("trace"));
    EXPECT_EQ(outcome.exit_code, c.exit_code) << c.name << ": " << outcome.err;
    EXPECT_EQ(outcome.err, *c.told ? std::string(c.told) + "\n" : "") << c.name;
    // A trace that could be written ends with the code the run ended with.
    if (!c.trace_full) {
      std::vector<std::string> trace = TextLines(ReadHostFileOrEmpty(File("trace")));
      ASSERT_FALSE(trace.empty()) << c.name;
      EXPECT_EQ(trace.back(), "exit " + std::to_string(c.exit_code)) << c.name;
    }
  }
}

// A small file system of its own, in a mount namespace of this test's process, so nothing is
// left mounted whatever happens.
class FullDiskOutputTest : public OutputFilesTest {
 protected:
  void SetUp() override {
    OutputFilesTest::SetUp();
    if (::unshare(CLONE_NEWNS) != 0)
      GTEST_SKIP() << "no mount namespace of our own: " << std::strerror(errno);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      GTEST_SKIP() << "mounts cannot be made private: " << std::strerror(errno);
    fs::create_directories(Disk());
    if (::mount("tmpfs", Disk().c_str(), "tmpfs", 0, "size=12k") != 0)
      GTEST_SKIP() << "a tmpfs cannot be mounted: " << std::strerror(errno);
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) ::umount2(Disk().c_str(), MNT_DETACH);
  }
  fs::path Disk() const { return Root() / "small"; }

  bool mounted_ = false;
};

TEST_F(FullDiskOutputTest, AScreenFileOnAFullDiskIsACleanPrefix) {
  const Outcome complete = Run("install.keys", File("screen"), File("trace"));
  ASSERT_EQ(complete.exit_code, kExitFinished) << complete.err;
  const std::string dumps = ReadHostFileOrEmpty(File("screen"));
  ASSERT_GT(dumps.size(), 3 * 4096u) << "the dumps must not fit the small disk";

  const std::string cut_file = (Disk() / "screen").string();
  const Outcome cut = Run("install.keys", cut_file, File("trace"));
  EXPECT_EQ(cut.exit_code, kExitIncompleteOutput) << cut.err;
  EXPECT_EQ(cut.err, "einricht: the screen file " + Printable(cut_file) +
                         " is incomplete: No space left on device\n");
  const std::string kept = ReadHostFileOrEmpty(cut_file);
  EXPECT_GT(kept.size(), 0u);
  EXPECT_LT(kept.size(), dumps.size());
  EXPECT_EQ(dumps.compare(0, kept.size(), kept), 0) << "the file holds the dumps as far as it goes";
  EXPECT_EQ(TextLines(ReadHostFileOrEmpty(File("trace"))).back(), "exit 74");
}

}  // namespace
}  // namespace einricht::e2e

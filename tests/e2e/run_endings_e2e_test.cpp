// Why a headless run ended, as the real binary tells it: a key script that ran out names the
// screen it stopped at, a mapped directory that is not there is told at start, and a Ctrl-C
// typed ahead cancels the work between key reads (the welcome's wait, a copy) before anything
// more is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "e2e/e2e_world.h"
#include "platform/exit_codes.h"

namespace einricht::e2e {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kFromDiskette = {"--cd", "A:\\", "--program", "A:\\EINRICHT.EXE"};
const std::vector<std::string> kInstalled = {"--cd", "C:\\TALVEK", "--program",
                                             "C:\\TALVEK\\EINRICHT.EXE"};
constexpr char kInstallKeys[] = "<Return> <Return> <Esc> <Return>";
constexpr char kCancelled[] = "Die Installation wurde durch den Benutzer abgebrochen!";

void Fresh(E2eWorld& world) {
  world.MakeDemoWorld();
}

void Installed(E2eWorld& world) {
  world.MakeDemoWorld();
  const RunResult fresh = world.Run(kInstallKeys, kFromDiskette);
  ASSERT_EQ(fresh.exit_code, kExitFinished) << fresh.TraceText() << fresh.output;
}

TEST(RunEndingsE2eTest, AKeyScriptThatRanOutNamesTheScreenItStoppedAt) {
  struct Case {
    const char* screen;
    std::function<void(E2eWorld&)> prepare;
    std::vector<std::string> arguments;
    const char* keys;
  };
  const Case kCases[] = {
      {"the path dialog", Fresh, kFromDiskette, ""},
      {"the printer selection", Fresh, kFromDiskette, "<Return>"},
      {"the summary", Fresh, kFromDiskette, "<Return> <Return> <Esc>"},
      {"the question whether to delete the old fonts",
       [](E2eWorld& world) {
         world.MakeDemoWorld();
         world.WriteFile('C', "TALVEK/FONTS/ALT.SCR", "alte Schrift");
         world.WriteFile('C', "TALVEK/ANLAGE.DAT", "alt");
       },
       kFromDiskette, kInstallKeys},
      {"the prompt for the diskette SYSTEM",
       [](E2eWorld& world) {
         world.MakeDemoWorld();
         world.MapDrive('A', "A-leer");
       },
       kFromDiskette, kInstallKeys},
      {"the add-printer menu", Installed, kInstalled, ""},
      {"the notice to install every font diskette", Installed, kInstalled,
       "<F1> <Down> <Return> <Esc>"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.screen);
    E2eWorld world;
    c.prepare(world);
    if (::testing::Test::HasFatalFailure()) return;
    const RunResult result = world.Run(c.keys, c.arguments);
    EXPECT_EQ(result.exit_code, kExitScriptRanOut) << result.output;
    EXPECT_EQ(result.Told(),
              std::vector<std::string>{std::string("einricht: the key script has no key left at ") +
                                       c.screen});
  }
}

TEST(RunEndingsE2eTest, AMappedDirectoryThatIsNotThereIsToldAtStartAndTheRunGoesOn) {
  E2eWorld world;
  world.MakeDemoWorld();
  const fs::path missing = world.Root() / "fehlt";
  std::vector<std::string> arguments = kFromDiskette;
  arguments.insert(arguments.end(), {"--drive", "D=" + missing.string()});
  const RunResult result = world.Run(kInstallKeys, arguments);
  EXPECT_EQ(result.exit_code, kExitFinished) << result.output;
  // The path as every message quotes one: cut to a readable length.
  const std::vector<std::string> told = result.Told();
  ASSERT_EQ(told.size(), 1u) << result.output;
  EXPECT_EQ(told[0].rfind("einricht: warning: drive D: " + missing.string().substr(0, 20), 0), 0u)
      << told[0];
  EXPECT_TRUE(told[0].ends_with(" does not exist; the drive is not ready until it does"))
      << told[0];
}

TEST(RunEndingsE2eTest, ACtrlCTypedAheadCancelsTheWorkBetweenKeyReads) {
  struct Case {
    const char* name;
    const char* keys;
  };
  const Case kCases[] = {
      {"during the welcome", "<ahead> <Ctrl-C>"},
      {"during the first copy", "<Return> <Return> <Esc> <Return> <ahead> <Ctrl-C>"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    E2eWorld world;
    world.MakeDemoWorld();
    const RunResult result = world.Run(c.keys, kFromDiskette);
    ASSERT_EQ(result.exit_code, kExitCancelled) << result.TraceText() << result.output;
    EXPECT_EQ(result.Last().RowText(1), kCancelled);
    EXPECT_TRUE(result.TraceStarting("create").empty()) << result.TraceText();
    EXPECT_TRUE(result.TraceStarting("run").empty()) << result.TraceText();
    for (const auto& item : fs::recursive_directory_iterator(world.Drive('C')))
      EXPECT_NE(item.path().filename().string().rfind(".einricht-", 0), 0u) << item.path();
  }
}

}  // namespace
}  // namespace einricht::e2e

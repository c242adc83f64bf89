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
#include "support/dos_programs.h"

namespace einricht::e2e {
namespace {

namespace fs = std::filesystem;

// Both argument sets give the DOS working directory and the program's own path. kInstalled points
// into C:\TALVEK, so it fits only a world where Installed() has already run an installation.
const std::vector<std::string> kFromDiskette = {"--cd", "A:\\", "--program", "A:\\EINRICHT.EXE"};
const std::vector<std::string> kInstalled = {"--cd", "C:\\TALVEK", "--program",
                                             "C:\\TALVEK\\EINRICHT.EXE"};
// Enough keys to carry a fresh demo world to kExitFinished. The script-ran-out cases below use
// shorter beginnings of it, or all of it in a world that asks one thing more.
constexpr char kInstallKeys[] = "<Return> <Return> <Esc> <Return>";
constexpr char kCancelled[] = "Die Installation wurde durch den Benutzer abgebrochen!";

void Fresh(E2eWorld& world) {
  world.MakeDemoWorld();
}

// Gets its world by running the real installation from A:. A failed ASSERT returns from this
// helper only, so the caller has to check HasFatalFailure() before going on.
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
      {"the prompt for the diskette SYSTEM; drive A: holds no diskette SYSTEM",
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

// Headless, what the start warns about goes to standard error, and the run goes on.
TEST(RunEndingsE2eTest, WhatTheStartWarnsAboutIsToldOnStandardErrorAndTheRunGoesOn) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;  // "MISSING" stands for a path that is not there
    std::string starts, ends;            // the one line told
    bool dos = false;                    // told where a DOS engine is there to run programs
  };
  const Case kCases[] = {
      // The path as every message quotes one: cut to a readable length.
      {"a mapped directory that is not there",
       {"--cd", "A:\\", "--drive", "D=MISSING"},
       "einricht: warning: drive D: ",
       " does not exist; the drive is not ready until it does"},
      {"a start directory that is not there",
       {"--cd", "C:\\NICHTDA"},
       "einricht: warning: --cd C:\\NICHTDA: the directory does not exist",
       "the setup installs afresh"},
      {"DOS programs without the name view",
       {"--cd", "A:\\", "--dos-sandbox=off"},
       "einricht: warning: the name view is off, as --dos-sandbox=off runs the DOS engine "
       "unconfined: DOS programs cannot reach names beyond ASCII",
       "such as C:\\MÜLLER",
       true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.dos && !testing::MissingForDosTests().empty()) continue;
    E2eWorld world;
    world.MakeDemoWorld();
    std::vector<std::string> arguments = {"--program", "A:\\EINRICHT.EXE"};
    for (const std::string& argument : c.arguments)
      arguments.push_back(argument == "D=MISSING" ? "D=" + (world.Root() / "fehlt").string()
                                                  : argument);
    const RunResult result = world.Run(kInstallKeys, arguments);
    EXPECT_EQ(result.exit_code, kExitFinished) << result.output;
    EXPECT_TRUE(world.Exists('C', "TALVEK/ANLAGE.DAT")) << result.TraceText();
    const std::vector<std::string> told = result.Told();
    ASSERT_EQ(told.size(), 1u) << result.output;
    EXPECT_EQ(told[0].rfind(c.starts, 0), 0u) << told[0];
    EXPECT_TRUE(told[0].ends_with(c.ends)) << told[0];
  }
}

TEST(RunEndingsE2eTest, ACtrlCTypedAheadCancelsTheWorkBetweenKeyReads) {
  struct Case {
    const char* name;
    const char* keys;
  };
  // The second script is kInstallKeys with the Ctrl-C added, so the cancel comes after the last
  // answer, once the work has begun.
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
    // No traced line may start with "create" or "run": the cancel came before any file was made or
    // program started.
    EXPECT_TRUE(result.TraceStarting("create").empty()) << result.TraceText();
    EXPECT_TRUE(result.TraceStarting("run").empty()) << result.TraceText();
    // The trace is not relied on alone: drive C's directory is searched at every depth for names
    // starting with ".einricht-", the mark of a file written aside.
    for (const auto& item : fs::recursive_directory_iterator(world.Drive('C')))
      EXPECT_NE(item.path().filename().string().rfind(".einricht-", 0), 0u) << item.path();
  }
}

}  // namespace
}  // namespace einricht::e2e

// Ctrl-C as the way out, by the real binary: at every dialog that gives it no meaning it ends as
// the user's cancel, before anything on the disk is touched; a screen that waits for any key
// takes it as that key.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "e2e/e2e_world.h"

#include "platform/exit_codes.h"

namespace einricht::e2e {
namespace {

const std::vector<std::string> kFromDiskette = {"--cd", "A:\\", "--program", "A:\\EINRICHT.EXE"};
const std::vector<std::string> kInstalled = {"--cd", "C:\\TALVEK", "--program",
                                             "C:\\TALVEK\\EINRICHT.EXE"};

void Fresh(E2eWorld& world) {
  world.MakeDemoWorld();
}

// What an earlier version left: a font tree and a data file of another size.
void EarlierVersion(E2eWorld& world) {
  world.MakeDemoWorld();
  world.WriteFile('C', "TALVEK/FONTS/ALT.SCR", "alte Schrift");
  world.WriteFile('C', "TALVEK/ANLAGE.DAT", "alt");
  world.WriteFile('C', "TALVEK/TALVEK.EXE", "altes Programm");
}

void Installed(E2eWorld& world) {
  world.MakeDemoWorld();
  const RunResult fresh = world.Run("<Return> <Return> <Esc> <Return>", kFromDiskette);
  ASSERT_EQ(fresh.exit_code, kExitFinished) << fresh.TraceText() << fresh.output;
}

// Installed, with a second diskette drive, so that the drive question comes first.
void InstalledWithTwoDrives(E2eWorld& world) {
  Installed(world);
  world.MapDrive('B', "B");
}

struct WayOutCase {
  const char* name;
  std::function<void(E2eWorld&)> prepare;
  std::vector<std::string> arguments;
  const char* keys;    // up to the screen, then Ctrl-C
  const char* screen;  // a line of that screen
};

const WayOutCase kWayOutCases[] = {
    {"the path dialog", Fresh, kFromDiskette, "<End> \"NEU\" <screen> <Ctrl-C>",
     "das Programmsystem installiert werden soll!"},
    {"the printer list", Fresh, kFromDiskette, "<Return> <Down> <Return> <screen> <Ctrl-C>",
     "Drucker, mit dem TALVEK ausdrucken soll! Bestätigen Sie mit Return."},
    {"the summary", Fresh, kFromDiskette, "<Return> <Return> <Esc> <screen> <Ctrl-C>",
     "Sie haben folgende Auswahl getroffen:"},
    {"the earlier-version question", EarlierVersion, kFromDiskette,
     "<Return> <Return> <Esc> <Return> <screen> <Ctrl-C>",
     "Sie haben bereits eine ältere TALVEK-Version installiert."},
    {"the add-printer menu", Installed, kInstalled, "<screen> <Ctrl-C>",
     "F1        Installation eines weiteren Druckers"},
    {"the drive question", InstalledWithTwoDrives, kInstalled, "<screen> <Ctrl-C>",
     "von dem aus die Schriften oder Drucker installiert werden sollen!"},
    {"the printer list of the add-printer mode", Installed, kInstalled,
     "<F1> <Down> <screen> <Ctrl-C>",
     "Drucker, mit dem TALVEK ausdrucken soll! Bestätigen Sie mit Return."},
};

TEST(WayOutE2eTest, CtrlCCancelsEveryDialogAndTouchesNothing) {
  for (const WayOutCase& c : kWayOutCases) {
    SCOPED_TRACE(c.name);
    E2eWorld world;
    c.prepare(world);
    if (::testing::Test::HasFatalFailure()) return;
    const TreeSnapshot before = world.Snapshot('C');
    const RunResult result = world.Run(c.keys, c.arguments);
    ASSERT_EQ(result.exit_code, kExitCancelled) << result.TraceText() << result.output;

    ASSERT_EQ(result.screens.size(), 2u);
    EXPECT_TRUE(result.screens[0].Contains(c.screen)) << "not at the screen meant";
    const ScreenDump& last = result.Last();
    EXPECT_EQ(last.RowText(1), "Die Installation wurde durch den Benutzer abgebrochen!");
    for (int row = 2; row <= 25; ++row) EXPECT_EQ(last.RowText(row), "") << "row " << row;

    EXPECT_EQ(world.Snapshot('C'), before);
    for (const char* touch : {"mkdir", "rmdir", "create", "delete", "run"})
      EXPECT_TRUE(result.TraceStarting(touch).empty()) << touch << "\n" << result.TraceText();
    EXPECT_EQ(result.trace.back(), "exit 2");
  }
}

// A screen that waits for any key takes Ctrl-C as that key, and the diskette prompt keeps its
// own meaning of it, the cancel of the prompt.
TEST(WayOutE2eTest, ScreensThatGiveCtrlCAMeaningKeepIt) {
  {
    SCOPED_TRACE("the warning before new fonts: any key goes on");
    E2eWorld world;
    Installed(world);
    const RunResult result = world.Run("<F1> <Down> <Return> <Esc> <Ctrl-C> <Esc>", kInstalled);
    ASSERT_EQ(result.exit_code, kExitFinished) << result.TraceText() << result.output;
    EXPECT_EQ(result.Last().RowText(1), "Die Schriften sind fertig installiert!");
    EXPECT_FALSE(result.TraceStarting("create C:\\TALVEK\\FONTS\\").empty()) << result.TraceText();
  }
  {
    SCOPED_TRACE("the diskette prompt: Ctrl-C gives the diskette up");
    E2eWorld world;
    world.MakeDemoWorld();
    world.MapDrive('A', "A-leer");  // no diskette in the drive
    const RunResult result =
        world.Run("<Return> <Return> <Esc> <Return> <screen> <Ctrl-C>", kFromDiskette);
    ASSERT_EQ(result.exit_code, kExitCancelled) << result.TraceText() << result.output;
    EXPECT_TRUE(result.screens[0].Contains("Bitte legen Sie Diskette SYSTEM"));
    EXPECT_EQ(result.Last().RowText(1), "Die Installation wurde durch den Benutzer abgebrochen!");
  }
}

}  // namespace
}  // namespace einricht::e2e

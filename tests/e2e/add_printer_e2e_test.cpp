// The add-printer mode by the real binary, over a system that a fresh installation of the demo
// world left: the rising welcome box and the menu, F1 with and without a change, the drive
// question with two diskette drives, and unusable data files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_world.h"
#include "platform/exit_codes.h"
#include "platform/text/cp437.h"

namespace einricht::e2e {
namespace {

const std::vector<std::string> kInstalledArguments = {"--cd", "C:\\TALVEK", "--program",
                                                      "C:\\TALVEK\\EINRICHT.EXE"};

// The demo world after a fresh installation for the DeskJet alone.
void Install(E2eWorld& world) {
  world.MakeDemoWorld();
  const RunResult fresh = world.Run("<Return> <Up> <Return> <Esc> <Return>",
                                    {"--cd", "A:\\", "--program", "A:\\EINRICHT.EXE"});
  ASSERT_EQ(fresh.exit_code, kExitFinished) << fresh.TraceText() << fresh.output;
  ASSERT_EQ(world.ReadFile('C', "TALVEK/PRI_FLAG.DAT"), std::string("\x80\0", 2));
}

// The top row of the welcome box, 0 when it is not on the screen.
int WelcomeBoxTop(const ScreenDump& screen) {
  for (int row = 1; row <= 25; ++row)
    if (screen.rows[row - 1].find("│  Willkommen zur Installation  │") != std::string::npos)
      return row - 1;
  return 0;
}

bool RunsTool(const RunResult& result) {
  return !result.TraceStarting("run ").empty();
}

TEST(AddPrinterE2eTest, MenuAfterTheRisingBoxAndEscLeavesWithoutTools) {
  E2eWorld world;
  Install(world);
  std::vector<std::string> arguments = kInstalledArguments;
  arguments.push_back("--screen-on-wait");
  const RunResult result = world.Run("<Esc>", arguments);
  ASSERT_EQ(result.exit_code, kExitFinished) << result.TraceText();

  // The start-up box, the menu pass's box with its pause, then 14 steps of 100 ms.
  std::vector<std::string> waits = result.TraceStarting("wait ");
  const std::vector<std::string> expected_waits = {
      "wait 2000", "wait 2000", "wait 100", "wait 100", "wait 100", "wait 100",
      "wait 100",  "wait 100",  "wait 100", "wait 100", "wait 100", "wait 100",
      "wait 100",  "wait 100",  "wait 100", "wait 100"};
  EXPECT_EQ(waits, expected_waits) << result.TraceText();
  // One dump per wait, then the one at exit: the box stands still for the five line ends that
  // bring the cursor down, then rises one row per step.
  ASSERT_EQ(result.screens.size(), expected_waits.size() + 1);
  const int tops[] = {10, 10, 10, 10, 10, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
  for (int i = 0; i < 15; ++i) EXPECT_EQ(WelcomeBoxTop(result.screens[i + 1]), tops[i]) << i;

  const ScreenDump& menu = result.Last();
  EXPECT_EQ(WelcomeBoxTop(menu), 1);
  EXPECT_EQ(menu.RowText(8), std::string(36, ' ') + "Auswahl");
  EXPECT_EQ(menu.Foreground(37, 8), 10);
  EXPECT_EQ(menu.RowText(10),
            std::string(16, ' ') + "F1        Installation eines weiteren Druckers");
  EXPECT_EQ(menu.Foreground(17, 10), 11);
  EXPECT_EQ(menu.RowText(14), std::string(16, ' ') + "Esc       Verlassen");
  EXPECT_EQ(menu.Foreground(17, 14), 11);

  // One diskette drive: no question.
  for (const ScreenDump& screen : result.screens)
    EXPECT_FALSE(screen.Contains("Diskettenlaufwerks"));
  EXPECT_FALSE(RunsTool(result)) << result.TraceText();
}

TEST(AddPrinterE2eTest, NewClassGetsItsFontsAndTheToolsRunAtEsc) {
  E2eWorld world;
  Install(world);
  ASSERT_FALSE(world.Exists('C', "TALVEK/FONTS/ANTIQUA.09P"));
  // F1, the 9-pin Epson added to the DeskJet, the warning, a key, the menu again, Esc.
  const RunResult result =
      world.Run("<F1> <Return> <Esc> <screen> <Space> <Esc>", kInstalledArguments);
  ASSERT_EQ(result.exit_code, kExitFinished) << result.TraceText() << result.output;

  ASSERT_GE(result.screens.size(), 2u);
  const ScreenDump& warning = result.screens[0];
  EXPECT_EQ(warning.RowText(1), "Achtung!");
  EXPECT_EQ(warning.Foreground(1, 1), 12);
  EXPECT_EQ(warning.RowText(2), "Für die zusätzliche Installation neuer Drucker müssen Sie");
  EXPECT_EQ(warning.RowText(3),
            "alle Ihre Schriftdisketten in der folgenden Schleife installieren!");
  EXPECT_EQ(warning.Foreground(1, 2), 15);
  EXPECT_NE(warning.RowText(24).find("Bitte eine Taste drücken!"), std::string::npos);

  // The fonts of the whole new set go into the stored directory, the earlier ones again.
  const std::vector<std::string> order = {
      "create C:\\TALVEK\\FONTS\\PACK.EXE",
      "run C:\\TALVEK\\FONTS\\PACK.EXE \"\" in C:\\TALVEK\\FONTS -> 0",
      "delete C:\\TALVEK\\FONTS\\PACK.EXE",
      "create C:\\TALVEK\\FONTS\\BILD.SCR",
      "create C:\\TALVEK\\FONTS\\ANTIQUA.09P",
      "create C:\\TALVEK\\FONTS\\GROTESK.09P",
      "create C:\\TALVEK\\FONTS\\ANTIQUA.LAS",
      "create C:\\TALVEK\\FONTS\\LASER\\KURSIV.LAS",
      "delete C:\\TALVEK\\FONTS\\PACK.DAT",
      // The flag run stays where the font installation left the current directory.
      "run C:\\TALVEK\\anlage.exe \" /printer 1000001\" in C:\\TALVEK\\FONTS -> 0",
      "run C:\\TALVEK\\typstart.exe \"\" in C:\\TALVEK -> 0",
      "exit 0",
  };
  std::string missing;
  EXPECT_TRUE(InOrder(result.trace, order, missing))
      << "missing or out of order: " << missing << "\n"
      << result.TraceText();
  EXPECT_EQ(result.TraceStarting("run ").size(), 3u) << result.TraceText();
  EXPECT_TRUE(result.TraceStarting("create C:\\TALVEK\\FONTS\\ANTIQUA.24P").empty());
  EXPECT_TRUE(result.TraceStarting("run C:\\TALVEK\\ANLAGE.EXE \" /new").empty());

  EXPECT_TRUE(world.Exists('C', "TALVEK/FONTS/ANTIQUA.09P"));
  EXPECT_FALSE(world.Exists('C', "TALVEK/FONTS/ANTIQUA.24P"));
  EXPECT_FALSE(world.Exists('C', "TALVEK/FONTS/PACK.DAT"));
  EXPECT_EQ(world.ReadFile('C', "TALVEK/PRI_FLAG.DAT"), std::string("\x82\0", 2));
  EXPECT_EQ(result.Last().RowText(1), "Die Schriften sind fertig installiert!");
  EXPECT_EQ(result.Last().RowText(2), "");
}

TEST(AddPrinterE2eTest, F1AtTheWarningLeavesItsScanCodeForTheNextMenu) {
  E2eWorld world;
  Install(world);
  // The 0 of F1 answers the warning; its 59 waits and the next menu takes it as F1, whose
  // list is left at once with Esc; then Esc leaves the menu.
  const RunResult result = world.Run("<F1> <Return> <Esc> <F1> <Esc> <Esc>", kInstalledArguments);
  ASSERT_EQ(result.exit_code, kExitFinished) << result.TraceText();
  // The start-up box and three menu passes.
  EXPECT_EQ(result.TraceStarting("wait 2000").size(), 4u) << result.TraceText();
  EXPECT_EQ(result.TraceStarting("run C:\\TALVEK\\FONTS\\PACK.EXE").size(), 1u);
  EXPECT_EQ(result.TraceStarting("run C:\\TALVEK\\anlage.exe \" /printer 1000001\"").size(), 1u)
      << result.TraceText();
}

TEST(AddPrinterE2eTest, UnchangedSelectionInstallsNothingButRunsTheTools) {
  struct Case {
    const char* name;
    const char* keys;
  };
  const Case cases[] = {
      {"F1, then Esc in the list", "<F1> <Esc> <Esc>"},
      {"a plain ; acts as F1, an extended 27 as Esc", "\";\" <Esc> #0 #27"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    E2eWorld world;
    Install(world);
    const TreeSnapshot fonts_before = world.Snapshot('C');
    const RunResult result = world.Run(c.keys, kInstalledArguments);
    ASSERT_EQ(result.exit_code, kExitFinished) << result.TraceText();
    for (const ScreenDump& screen : result.screens) EXPECT_FALSE(screen.Contains("Achtung!"));
    EXPECT_TRUE(result.TraceStarting("create").empty()) << result.TraceText();
    const std::vector<std::string> runs = {
        "run C:\\TALVEK\\anlage.exe \" /printer 0000001\" in C:\\TALVEK -> 0",
        "run C:\\TALVEK\\typstart.exe \"\" in C:\\TALVEK -> 0",
    };
    EXPECT_EQ(result.TraceStarting("run "), runs) << result.TraceText();
    EXPECT_EQ(result.Last().RowText(1), "Die Schriften sind fertig installiert!");
    EXPECT_EQ(world.Snapshot('C'), fonts_before);  // the tool rewrote the same two bytes
  }
}

TEST(AddPrinterE2eTest, TwoDisketteDrivesAskWhichOne) {
  struct Case {
    const char* name;
    const char* drive_keys;  // at the question, whose field starts with "A"
    bool refused_first;
  };
  const Case cases[] = {
      {"b is taken as the small letter", "<Del> \"b\" <Return>", false},
      {"BX counts by its first letter", "\"BX\" <Return>", false},
      {"C is refused, then b", "\"C\" <Return> <screen> <Del> \"b\" <Return>", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    E2eWorld world;
    Install(world);
    // The diskettes are in B; A is empty, so a wrong drive would ask for the diskette.
    std::filesystem::rename(world.Drive('A'), world.Root() / "B");
    world.MapDrive('A', "A-leer");
    world.MapDrive('B', "B");
    const RunResult result =
        world.Run(std::string("<screen> ") + c.drive_keys + " <F1> <Return> <Esc> <Space> <Esc>",
                  kInstalledArguments);
    ASSERT_EQ(result.exit_code, kExitFinished) << result.TraceText() << result.output;

    ASSERT_GE(result.screens.size(), c.refused_first ? 3u : 2u);
    const ScreenDump& question = result.screens[0];
    EXPECT_EQ(WelcomeBoxTop(question), 10);
    EXPECT_EQ(question.RowText(15),
              "Bitte geben Sie den Namen (A oder B) des Diskettenlaufwerks an,");
    EXPECT_EQ(question.RowText(16),
              "von dem aus die Schriften oder Drucker installiert werden sollen!");
    EXPECT_EQ(question.RowText(17), "Laufwerk:A");
    if (c.refused_first) {
      EXPECT_NE(result.screens[1].RowText(24).find("Verwendung von Laufwerk C nicht möglich"),
                std::string::npos)
          << result.screens[1].RowText(24);
    }
    // The fonts came from drive B without a prompt.
    for (const ScreenDump& screen : result.screens)
      EXPECT_FALSE(screen.Contains("Bitte legen Sie Diskette"));
    EXPECT_TRUE(world.Exists('C', "TALVEK/FONTS/ANTIQUA.09P"));
    EXPECT_EQ(result.Last().RowText(1), "Die Schriften sind fertig installiert!");
  }
}

// What a spoilt data file shows, and where.
struct SpoiltCase {
  const char* name;
  const char* anlage;    // the ANLAGE.DAT to leave: "keep", "none" or a size
  const char* pri_flag;  // likewise
  bool from_diskette;    // started as A:\EINRICHT.EXE
  bool cleared;          // the message stands on a cleared screen
  const char* first_line;
  const char* second_line;
};

const SpoiltCase kSpoiltCases[] = {
    {"flag file missing", "keep", "none", false, true,
     "Die Druckerflag-Datei C:\\TALVEK\\PRI_FLAG.DAT", "existiert nicht."},
    {"flag file looked for beside the program on the diskette", "keep", "keep", true, true,
     "Die Druckerflag-Datei A:\\PRI_FLAG.DAT", "existiert nicht."},
    {"data file one byte short", "653", "keep", false, false,
     "Die Install-Datei C:\\TALVEK\\ANLAGE.DAT",
     "hat die falsche Größe und kann nicht geladen werden."},
    {"data file one byte long", "655", "keep", false, false,
     "Die Install-Datei C:\\TALVEK\\ANLAGE.DAT",
     "hat die falsche Größe und kann nicht geladen werden."},
    {"data file directory over 79 characters", "long", "keep", false, false,
     "Die Install-Datei C:\\TALVEK\\ANLAGE.DAT",
     "nennt ein zu langes Verzeichnis und kann nicht geladen werden."},
    {"flag file empty", "keep", "0", false, false, "Die Druckerflag-Datei C:\\TALVEK\\PRI_FLAG.DAT",
     "hat die falsche Größe und kann nicht geladen werden."},
    {"flag file one byte", "keep", "1", false, false,
     "Die Druckerflag-Datei C:\\TALVEK\\PRI_FLAG.DAT",
     "hat die falsche Größe und kann nicht geladen werden."},
    {"flag file three bytes", "keep", "3", false, false,
     "Die Druckerflag-Datei C:\\TALVEK\\PRI_FLAG.DAT",
     "hat die falsche Größe und kann nicht geladen werden."},
};

void Spoil(E2eWorld& world, const std::string& file, const std::string& how) {
  const std::string relative = "TALVEK/" + file;
  if (how == "keep") return;
  if (how == "none") {
    std::filesystem::remove(world.Drive('C') / relative);
  } else if (how == "long") {
    const std::string directory = "C:\\" + std::string(76, 'X') + "\\";
    std::string record(654, '\0');
    record[0] = static_cast<char>(directory.size());
    record.replace(1, directory.size(), directory);
    world.WriteFile('C', relative, record);
  } else {
    world.WriteFile('C', relative, std::string(std::stoul(how), '\x02'));
  }
}

// The screen as code page 437 bytes, row after row.
std::string FlatScreen(const ScreenDump& screen) {
  std::string flat;
  for (const std::string& row : screen.rows) flat += Utf8ToCp437(row);
  return flat;
}

TEST(AddPrinterE2eTest, SpoiltDataFilesStopWithTheirMessage) {
  for (const SpoiltCase& c : kSpoiltCases) {
    SCOPED_TRACE(c.name);
    E2eWorld world;
    Install(world);
    Spoil(world, "ANLAGE.DAT", c.anlage);
    Spoil(world, "PRI_FLAG.DAT", c.pri_flag);
    const TreeSnapshot disk = world.Snapshot('C');
    const TreeSnapshot diskette = world.Snapshot('A');
    std::vector<std::string> arguments = {
        "--cd", "C:\\TALVEK", "--program",
        c.from_diskette ? "A:\\EINRICHT.EXE" : "C:\\TALVEK\\EINRICHT.EXE"};
    const RunResult result = world.Run("<Space>", arguments);
    EXPECT_EQ(result.exit_code, kExitFailed) << result.TraceText();
    ASSERT_FALSE(result.screens.empty());
    const ScreenDump& screen = result.Last();

    const std::string first = Utf8ToCp437(c.first_line);
    const std::string flat = FlatScreen(screen);
    // A cleared screen starts at the top; otherwise the lines follow the welcome box, where
    // the start-up left the cursor.
    const std::size_t start = c.cleared ? 0 : 13 * 80 + 55;
    EXPECT_EQ(flat.substr(start, first.size()), first) << Cp437ToUtf8(flat.substr(start, 80));
    const int second_row = static_cast<int>((start + first.size()) / 80) + 2;
    EXPECT_EQ(screen.RowText(second_row), c.second_line);
    EXPECT_EQ(screen.RowText(second_row + 1), "");
    EXPECT_EQ(screen.RowText(second_row + 2),
              "Das Anwendungsprogramm kann leider nicht gestartet werden.");
    EXPECT_EQ(screen.RowText(second_row + 3), "Bitte drücken Sie eine Taste ...");
    EXPECT_EQ(WelcomeBoxTop(screen), c.cleared ? 0 : 10);

    EXPECT_EQ(world.Snapshot('C'), disk);
    EXPECT_EQ(world.Snapshot('A'), diskette);
    for (const char* touch : {"mkdir", "create", "delete", "run", "rmdir"})
      EXPECT_TRUE(result.TraceStarting(touch).empty()) << touch << "\n" << result.TraceText();
  }
}

TEST(AddPrinterE2eTest, StartedFromTheDisketteLooksForTheToolsThere) {
  E2eWorld world;
  Install(world);
  world.WriteFile('A', "PRI_FLAG.DAT", std::string("\x80\0", 2));
  const RunResult result =
      world.Run("<F1> <Esc> <Esc>", {"--cd", "C:\\TALVEK", "--program", "A:\\EINRICHT.EXE"});
  EXPECT_EQ(result.exit_code, kExitFailed) << result.TraceText();
  EXPECT_TRUE(result.Last().Contains("Die Datei A:\\ANLAGE.EXE kann nicht ausgeführt werden!"));
  EXPECT_TRUE(result.Last().Contains("Die Installation wird daher abgebrochen!"));
  EXPECT_FALSE(RunsTool(result));
}

}  // namespace
}  // namespace einricht::e2e

namespace einricht::e2e {
namespace {

// The DOS path of --cd is typed in UTF-8 and meant in code page 437, as a typed key is.
TEST(AddPrinterE2eTest, AStartDirectoryBeyondAsciiFindsItsInstallation) {
  E2eWorld world;
  world.MakeDemoWorld();
  const RunResult fresh = world.Run(
      "<End> <Backspace> <Backspace> <Backspace> <Backspace> <Backspace> <Backspace> <Backspace> "
      "\"MÜLLER\" <Return> <Up> <Return> <Esc> <Return>",
      {"--cd", "A:\\", "--program", "A:\\EINRICHT.EXE"});
  ASSERT_EQ(fresh.exit_code, 0) << fresh.TraceText() << fresh.output;
  ASSERT_TRUE(world.Exists('C', "MÜLLER/ANLAGE.DAT"));

  const RunResult again =
      world.Run("<Esc>", {"--cd", "C:\\MÜLLER", "--program", "C:\\MÜLLER\\EINRICHT.EXE"});
  ASSERT_EQ(again.exit_code, 0) << again.TraceText() << again.output;
  EXPECT_TRUE(again.Last().Contains("Installation eines weiteren Druckers"));
}

}  // namespace
}  // namespace einricht::e2e

// A whole fresh installation by the real binary over the demo world: the summary, the steps in
// their order, every file they leave, the tools' runs and the closing message; and the ways out
// of the summary.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "e2e/e2e_world.h"

#include "platform/exit_codes.h"

namespace einricht::e2e {
namespace {

// The installed paths of files copied unchanged. On the diskette EINRICHT.EXE lies in the root,
// not in TALVEK.
const std::vector<std::string> kFromDiskette = {
    "TALVEK/EINRICHT.EXE",
    "TALVEK/LIESMICH.TXT",
};
// What the four archives unpack (the archives themselves are gone afterwards).
const std::vector<std::string> kUnpacked = {
    "TALVEK/TALVEK.EXE",
    "TALVEK/ANLAGE.EXE",
    "TALVEK/TYPSTART.EXE",
    "TALVEK/PROGRAMM.DAT",
    "TALVEK/TEXTE/BRIEF.TXT",
    "TALVEK/TEXTE/EINLADNG.TXT",
    "TALVEK/TEXTE/REZEPT.TXT",
    "TALVEK/TEXTE/HANDBUCH/INHALT.TXT",
    "TALVEK/TEXTE/HANDBUCH/KAPITEL1.TXT",
    "TALVEK/TEXTE/HANDBUCH/KAPITEL2.TXT",
    "TALVEK/SYS/HILFE.TXT",
    "TALVEK/SYS/EINSTELL.DAT",
    "TALVEK/SYS/GERAETE.TXT",
};
// Listed because a snapshot has entries for directories as well, and TEMP and DB stay empty.
const std::vector<std::string> kDirectories = {
    "TALVEK",     "TALVEK/FONTS", "TALVEK/TEXTE", "TALVEK/TEXTE/HANDBUCH",
    "TALVEK/SYS", "TALVEK/TEMP",  "TALVEK/DB",
};

// flags and flag_file express the same choice in two ways. In flags, digit n from the left stands
// for type n; in the first byte of flag_file, bit n does. The DeskJet, type 7, is thus 0000001 and
// 80h.
struct FreshCase {
  const char* name;
  const char* printer_keys;  // in the printer list, ending with <Esc>
  const char* flags;
  // Includes directories such as LASER, since this list goes into the exact comparison of the
  // tree.
  std::vector<std::string> fonts;  // below TALVEK/FONTS
  // A std::string because the value contains a zero byte, at which a C string would end.
  std::string flag_file;
};

// The list opens on the first row and <Up> wraps round to the last, the DeskJet. The second case
// selects every row on its way down: seven <Return> with six <Down> between them. Bits 1 to 7
// together are 2 + 4 + 8 + 16 + 32 + 64 + 128 = 254, or FEh.
const FreshCase kFreshCases[] = {
    {"DeskJet only",
     "<Up> <Return> <Esc>",
     "0000001",
     {"BILD.SCR", "BILDFETT.SCR", "ANTIQUA.LAS", "LASER", "LASER/KURSIV.LAS"},
     std::string("\x80\0", 2)},
    {"all seven types",
     "<Return> <Down> <Return> <Down> <Return> <Down> <Return> <Down> <Return> <Down> <Return> "
     "<Down> <Return> <Esc>",
     "1111111",
     {"BILD.SCR", "BILDFETT.SCR", "ANTIQUA.09P", "GROTESK.09P", "ANTIQUA.24P", "GROTESK.24P",
      "ANTIQUA.LAS", "LASER", "LASER/KURSIV.LAS"},
     std::string("\xFE\0", 2)},
};

// Checks each run from three sides: the tree against an exact set of paths, the trace against the
// order of the steps, and the last screen against the closing message.
TEST(FreshInstallationE2eTest, InstallsTheWholeSystem) {
  for (const FreshCase& c : kFreshCases) {
    SCOPED_TRACE(c.name);
    E2eWorld world;
    world.MakeDemoWorld();
    // Kept for the copies to be compared with, and to show at the end that the installation left
    // its source unchanged.
    const TreeSnapshot diskette = world.Snapshot('A');
    // The first <Return> accepts the proposed path, the last one confirms the summary.
    const RunResult result = world.Run(std::string("<Return> ") + c.printer_keys + " <Return>",
                                       {"--cd", "A:\\", "--program", "A:\\EINRICHT.EXE"});
    // An assertion, because the lookups with at() further down would throw if the installation had
    // stopped early.
    ASSERT_EQ(result.exit_code, kExitFinished) << result.TraceText() << result.output;
    ASSERT_FALSE(result.screens.empty());

    // The tree holds exactly what was copied, unpacked, extracted and written by the tools.
    std::set<std::string> expected(kDirectories.begin(), kDirectories.end());
    expected.insert(kFromDiskette.begin(), kFromDiskette.end());
    expected.insert(kUnpacked.begin(), kUnpacked.end());
    for (const std::string& font : c.fonts) expected.insert("TALVEK/FONTS/" + font);
    expected.insert({"TALVEK/SYS/ABLAGE.DAT", "TALVEK/ANLAGE.DAT", "TALVEK/PRI_FLAG.DAT"});
    const TreeSnapshot installed = world.Snapshot('C');
    std::set<std::string> found;
    for (const auto& [path, content] : installed) found.insert(path);
    // Equality works both ways: a missing file fails, and so does a leftover such as an archive or
    // PACK.DAT that should have been deleted.
    EXPECT_EQ(found, expected);

    EXPECT_EQ(installed.at("TALVEK/EINRICHT.EXE"), diskette.at("EINRICHT.EXE"));
    EXPECT_EQ(installed.at("TALVEK/LIESMICH.TXT"), diskette.at("TALVEK/LIESMICH.TXT"));
    EXPECT_EQ(installed.at("TALVEK/SYS/ABLAGE.DAT").size(), 1388544u);
    // rfind with position 0 returns 0 only when the text begins with this string.
    EXPECT_EQ(installed.at("TALVEK/FONTS/BILD.SCR").rfind("TALVEK-Schrift BILD.SCR", 0), 0u);
    EXPECT_EQ(installed.at("TALVEK/PRI_FLAG.DAT"), c.flag_file);
    const std::string& record = installed.at("TALVEK/ANLAGE.DAT");
    ASSERT_EQ(record.size(), 654u);
    // 10h is 16, the length of C:\TALVEK\FONTS\, which follows it directly.
    EXPECT_EQ(record.substr(0, 17),
              "\x10"
              "C:\\TALVEK\\FONTS\\");
    EXPECT_EQ(world.Snapshot('A'), diskette);

    // The steps in their order, with the archives run in place and the tools' tails and dirs.
    const std::vector<std::string> order = {
        "mkdir C:\\TALVEK",
        "mkdir C:\\TALVEK\\FONTS",
        "mkdir C:\\TALVEK\\TEXTE",
        "mkdir C:\\TALVEK\\TEXTE\\HANDBUCH",
        "mkdir C:\\TALVEK\\SYS",
        "mkdir C:\\TALVEK\\TEMP",
        "mkdir C:\\TALVEK\\DB",
        "create C:\\TALVEK\\EINRICHT.EXE",
        "create C:\\TALVEK\\LIESMICH.TXT",
        "create C:\\TALVEK\\TK.EXE",
        "run C:\\TALVEK\\TK.EXE \"\" in C:\\TALVEK -> 0",
        "delete C:\\TALVEK\\TK.EXE",
        "create C:\\TALVEK\\TEXTE\\TXT.EXE",
        "run C:\\TALVEK\\TEXTE\\TXT.EXE \"\" in C:\\TALVEK\\TEXTE -> 0",
        "delete C:\\TALVEK\\TEXTE\\TXT.EXE",
        "create C:\\TALVEK\\TEXTE\\HANDBUCH\\HANDBUCH.EXE",
        "run C:\\TALVEK\\TEXTE\\HANDBUCH\\HANDBUCH.EXE \"\" in C:\\TALVEK\\TEXTE\\HANDBUCH -> 0",
        "delete C:\\TALVEK\\TEXTE\\HANDBUCH\\HANDBUCH.EXE",
        "create C:\\TALVEK\\SYS\\SYS.EXE",
        "run C:\\TALVEK\\SYS\\SYS.EXE \"\" in C:\\TALVEK\\SYS -> 0",
        "delete C:\\TALVEK\\SYS\\SYS.EXE",
        "create C:\\TALVEK\\FONTS\\PACK.EXE",
        "run C:\\TALVEK\\FONTS\\PACK.EXE \"\" in C:\\TALVEK\\FONTS -> 0",
        "delete C:\\TALVEK\\FONTS\\PACK.EXE",
        "create C:\\TALVEK\\FONTS\\BILD.SCR",
        "create C:\\TALVEK\\FONTS\\LASER\\KURSIV.LAS",
        "delete C:\\TALVEK\\FONTS\\PACK.DAT",
        "create C:\\TALVEK\\SYS\\ABLAGE.DAT",
        "run C:\\TALVEK\\ANLAGE.EXE \" /new C:\\TALVEK\\\" in C:\\TALVEK -> 0",
        std::string("run C:\\TALVEK\\anlage.exe \" /printer ") + c.flags + "\" in C:\\TALVEK -> 0",
        "run C:\\TALVEK\\typstart.exe \"\" in C:\\TALVEK -> 0",
        "exit 0",
    };
    // InOrder passes over other lines between the expected ones, so a superfluous step would go
    // unnoticed. The two counts after it cover this for the runs and the user directories.
    std::string missing;
    EXPECT_TRUE(InOrder(result.trace, order, missing))
        << "missing or out of order: " << missing << "\n"
        << result.TraceText();
    // Four archives, the font program, the configuration tool twice and typstart once.
    EXPECT_EQ(result.TraceStarting("run ").size(), 8u) << result.TraceText();
    // A single user works in the program directory's SYS and gets no USER directory.
    EXPECT_TRUE(result.TraceStarting("mkdir C:\\TALVEK\\USER").empty());

    const ScreenDump& last = result.Last();
    EXPECT_EQ(last.RowText(1), "Das System ist fertig installiert!");
    EXPECT_EQ(last.RowText(2), "Sie können das Programm durch Eingabe von");
    EXPECT_EQ(last.RowText(3), "TALVEK Return-Taste starten.");
  }
}

// A network installation: a directory, a start batch file and a page file for each user, and
// the configuration tool run in each user directory.
TEST(FreshInstallationE2eTest, ThreeUsersGetTheirDirectoriesFilesAndToolRuns) {
  E2eWorld world;
  world.MakeDemoWorld();
  const RunResult result =
      world.Run("<Return> <Up> <Return> <Esc> <screen> <Return>",
                {"--cd", "A:\\", "--program", "A:\\EINRICHT.EXE", "--users", "3"});
  ASSERT_EQ(result.exit_code, kExitFinished) << result.TraceText() << result.output;
  // One dump from <screen> on the summary and one at exit.
  ASSERT_EQ(result.screens.size(), 2u);
  EXPECT_EQ(result.screens[0].RowText(3), "Benutzeranzahl:3");

  const TreeSnapshot installed = world.Snapshot('C');
  // With several users the page file lies in each user's directory and no longer in SYS.
  EXPECT_EQ(installed.count("TALVEK/SYS/ABLAGE.DAT"), 0u);
  for (int user = 1; user <= 3; ++user) {
    const std::string name = "USER_" + std::to_string(user);
    SCOPED_TRACE(name);
    ASSERT_EQ(installed.count("TALVEK/" + name + ".BAT"), 1u);
    // The batch file changes the drive before the directory, as CD alone does not switch drives in
    // DOS. The program is started from the parent directory while the user's own stays current,
    // and CD .. leaves it afterwards.
    EXPECT_EQ(
        installed.at("TALVEK/" + name + ".BAT"),
        "ECHO OFF\r\nC:\r\nCD C:\\TALVEK\\" + name + "\r\n..\\TALVEK\r\nCD ..\r\nECHO ON\r\n");
    ASSERT_EQ(installed.count("TALVEK/" + name + "/ABLAGE.DAT"), 1u);
    EXPECT_EQ(installed.at("TALVEK/" + name + "/ABLAGE.DAT").size(), 1388544u);
  }
  // The loop proves that three users are there; this proves that there is no fourth.
  EXPECT_EQ(installed.count("TALVEK/USER_4.BAT"), 0u);

  // The list goes tool by tool, not user by user: /new for all three, then /printer for all three,
  // then typstart once, in the first user's directory. Some steps of USER_2 are not listed, which
  // InOrder allows.
  std::string missing;
  EXPECT_TRUE(
      InOrder(result.trace,
              {
                  "mkdir C:\\TALVEK",
                  "mkdir C:\\TALVEK\\USER_1",
                  "mkdir C:\\TALVEK\\USER_2",
                  "mkdir C:\\TALVEK\\USER_3",
                  "mkdir C:\\TALVEK\\FONTS",
                  "create C:\\TALVEK\\USER_1.BAT",
                  "create C:\\TALVEK\\USER_3.BAT",
                  "create C:\\TALVEK\\USER_1\\ABLAGE.DAT",
                  "create C:\\TALVEK\\USER_3\\ABLAGE.DAT",
                  "run C:\\TALVEK\\ANLAGE.EXE \" /new C:\\TALVEK\\ C:\\TALVEK\\USER_1\\\" "
                  "in C:\\TALVEK\\USER_1 -> 0",
                  "run C:\\TALVEK\\ANLAGE.EXE \" /new C:\\TALVEK\\ C:\\TALVEK\\USER_2\\\" "
                  "in C:\\TALVEK\\USER_2 -> 0",
                  "run C:\\TALVEK\\ANLAGE.EXE \" /new C:\\TALVEK\\ C:\\TALVEK\\USER_3\\\" "
                  "in C:\\TALVEK\\USER_3 -> 0",
                  "run C:\\TALVEK\\ANLAGE.EXE \" /printer 0000001\" in C:\\TALVEK\\USER_1 -> 0",
                  "run C:\\TALVEK\\ANLAGE.EXE \" /printer 0000001\" in C:\\TALVEK\\USER_2 -> 0",
                  "run C:\\TALVEK\\ANLAGE.EXE \" /printer 0000001\" in C:\\TALVEK\\USER_3 -> 0",
                  "run C:\\TALVEK\\typstart.exe \"\" in C:\\TALVEK\\USER_1 -> 0",
                  "exit 0",
              },
              missing))
      << "missing or out of order: " << missing << "\n"
      << result.TraceText();
  // The four archives, the font program and the seven tool runs.
  EXPECT_EQ(result.TraceStarting("run ").size(), 12u) << result.TraceText();

  const ScreenDump& last = result.Last();
  EXPECT_EQ(last.RowText(1), "Das System ist fertig installiert!");
  EXPECT_EQ(last.RowText(2), "Die Benutzer können das Programm durch Eingabe von");
  EXPECT_EQ(last.RowText(3), "user_1 bis user_3 + Return-Taste starten.");
}

// An archive that is there but cannot be executed (its #! line ends in CR, as a file copied from
// DOS has it) ends the installation with the error, never as a missing one passed over.
TEST(FreshInstallationE2eTest, AnArchiveThatCannotBeExecutedEndsTheInstallation) {
  E2eWorld world;
  world.MakeDemoWorld();
  // With the CR, the system looks for an interpreter called "/bin/sh\r". Starting the file then
  // fails with the same error as for a file that does not exist, so the error alone does not tell
  // the two cases apart.
  world.WriteFile('A', "TALVEK/TK.EXE", "#!/bin/sh\r\necho entpackt\r\n");
  const RunResult result = world.Run("<Return> <Up> <Return> <Esc> <Return>",
                                     {"--cd", "A:\\", "--program", "A:\\EINRICHT.EXE"});
  EXPECT_EQ(result.exit_code, kExitFailed) << result.TraceText() << result.output;
  EXPECT_EQ(result.Last().RowText(24), "Fehler:C:\\TALVEK\\TK.EXE kann nicht gestartet werden");
  // A single run line: none of the later archives or tools was tried.
  EXPECT_EQ(
      result.TraceStarting("run "),
      std::vector<std::string>{"run C:\\TALVEK\\TK.EXE \"\" in C:\\TALVEK -> not started (5)"});
}

TEST(FreshInstallationE2eTest, EscOnTheSummaryKeepsTheChoicesAndCtrlXTouchesNothing) {
  E2eWorld world;
  world.MakeDemoWorld();
  // Three <screen> keys and the dump at exit give four screens: the summary, the path dialog
  // reached from it by <Esc>, the printer list, and the closing message after <Ctrl-X>.
  const RunResult result = world.Run(
      "<End> \"NEU\" <Return> <Up> <Return> <Esc> <screen> <Esc> <screen> <Return> <screen> "
      "<Esc> <Ctrl-X>",
      {"--cd", "A:\\", "--program", "A:\\EINRICHT.EXE"});
  ASSERT_EQ(result.exit_code, kExitCancelled) << result.TraceText();
  ASSERT_EQ(result.screens.size(), 4u);

  const ScreenDump& summary = result.screens[0];
  // NEU was typed behind the backslash of the proposed path, and the summary shows the result with
  // a backslash of its own at the end.
  EXPECT_EQ(summary.RowText(2), "Installationspfad:C:\\TALVEK\\NEU\\");
  EXPECT_EQ(summary.RowText(3), "Benutzeranzahl:1");
  EXPECT_EQ(summary.RowText(5), std::string(23, ' ') + "HP°-DeskJet");
  EXPECT_EQ(summary.RowText(6), "");
  EXPECT_EQ(summary.RowText(7), "Drücken Sie die Return-Taste zum Installieren.");
  EXPECT_EQ(summary.RowText(9), "Drücken Sie STRG-X oder CTRL-X zum Abbruch der Installation.");
  EXPECT_FALSE(summary.cursor_visible);

  // Back in the path dialog with the last accepted path ...
  EXPECT_EQ(result.screens[1].RowText(3).substr(0, 19), "Pfad:C:\\TALVEK\\NEU\\");
  // ... and in the list with the earlier choice, the bar on the first row.
  const ScreenDump& list = result.screens[2];
  // The first type stands on row 8, so the seventh is on row 8 + 6 = 14. It is still marked
  // although the list was left and entered again.
  EXPECT_EQ(list.RowText(14),
            std::string(12, ' ') + "HP°-DeskJet" + std::string(16, ' ') + "ausgewählt");
  EXPECT_EQ(list.Foreground(10, 8), 0);  // the bar: black on light grey

  EXPECT_EQ(result.Last().RowText(1), "Die Installation wurde durch den Benutzer abgebrochen!");
  // The drive's root is not part of a snapshot, so an empty one means that not even a directory
  // was made.
  EXPECT_TRUE(world.Snapshot('C').empty());
  // The trace shows more than the tree can: something created and removed again before the exit
  // would leave C: empty too.
  for (const char* touch : {"mkdir", "create", "delete", "run", "rmdir"})
    EXPECT_TRUE(result.TraceStarting(touch).empty()) << touch << "\n" << result.TraceText();
  EXPECT_EQ(result.trace.back(), "exit 2");
}

TEST(FreshInstallationE2eTest, DemoOptionMakesTheWorldAndStartsFromTheDiskette) {
  E2eWorld world;
  const std::string demo = (world.Root() / "demo").string();
  // RunWithOnly, because --demo provides the drives and the start on the diskette, and --drive
  // options from this world must not interfere.
  const RunResult fresh = world.RunWithOnly("<Return> <Return> <Esc> <Return>", {"--demo", demo});
  ASSERT_EQ(fresh.exit_code, kExitFinished) << fresh.TraceText() << fresh.output;
  EXPECT_EQ(fresh.Last().RowText(1), "Das System ist fertig installiert!");
  // Mapped only for reading the result; the next run does not pass it on either.
  world.MapDrive('C', "demo/C");
  // This time <Return> was pressed on the first row, so type 1 is set: bit 1, 02h.
  EXPECT_EQ(world.ReadFile('C', "TALVEK/PRI_FLAG.DAT"), std::string("\x02\0", 2));

  // Started again in the program directory, it offers to add printers.
  const RunResult again = world.RunWithOnly("<Esc>", {"--demo", demo, "--cd", "C:\\TALVEK"});
  ASSERT_EQ(again.exit_code, kExitFinished) << again.TraceText() << again.output;
  EXPECT_TRUE(again.Last().Contains("Installation eines weiteren Druckers"));
  // Leaving with <Esc> counts as finished, yet none of the tools may have run.
  EXPECT_TRUE(again.TraceStarting("run ").empty());
}

}  // namespace
}  // namespace einricht::e2e

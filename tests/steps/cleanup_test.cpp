// The question about an earlier version's fonts, the tree deletion and the old-file list.
#include "steps/cleanup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "services/endings.h"
#include "shared/program_state.h"
#include "steps/step_world.h"

namespace einricht::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPath = "C:\\TALVEK\\";

// One file lies at the top and one in a subdirectory, so a test can tell whether the deletion
// reached below the first level.
void WriteFontTree(TestWorld& world) {
  world.WriteFile('C', "TALVEK/FONTS/A.SCR", "a");
  world.WriteFile('C', "TALVEK/FONTS/SUB/B.LAS", "b");
}

TEST(CheckEarlierVersionTest, AsksOnlyForAnEarlierVersionsMarker) {
  struct Case {
    const char* name;
    bool fonts;
    std::optional<int> marker_size;  // anlage.dat, none when absent
    bool asks;
  };
  // The question needs both a FONTS directory and a marker whose size is not 654 bytes. Sizes 0
  // and 655 both lead to it, so any difference counts and not just a smaller file. The first case
  // has a marker of the wrong size but no FONTS, and nothing is asked.
  const Case cases[] = {
      {"no FONTS, marker of another size", false, 0, false},
      {"FONTS, no marker", true, std::nullopt, false},
      {"marker of the current version", true, 654, false},
      {"empty marker", true, 0, true},
      {"marker one byte too long", true, 655, true},
  };
  for (const Case& c : cases) {
    // The answer "n" is ready in each case, so a question that does appear is answered and leaves
    // the tree standing for the check below.
    TestWorld world({.keys = "\"n\""});
    if (c.fonts) WriteFontTree(world);
    // Makes sure that C:\TALVEK exists even in a case that writes neither fonts nor a marker.
    world.WriteFile('C', "TALVEK/README", "x");
    if (c.marker_size) world.WriteFile('C', "TALVEK/ANLAGE.DAT", std::string(*c.marker_size, 'x'));
    EXPECT_EQ(world.Run([] { CheckEarlierVersion(kPath); }), std::nullopt) << c.name;
    // Row 1 holds the first line of the question, so an empty row means that nothing was asked.
    EXPECT_EQ(world.RowText(1).empty(), !c.asks) << c.name << ": " << world.RowText(1);
    if (c.fonts) {
      EXPECT_TRUE(fs::exists(world.Drive('C') / "TALVEK/FONTS/A.SCR")) << c.name;
    }
  }
}

TEST(CheckEarlierVersionTest, ShowsTheQuestionAndEchoesTheAnswer) {
  TestWorld world({.keys = "\"n\""});
  WriteFontTree(world);
  world.WriteFile('C', "TALVEK/ANLAGE.DAT", "");
  EXPECT_EQ(world.Run([] { CheckEarlierVersion(kPath); }), std::nullopt);

  EXPECT_EQ(world.RowText(1), "Sie haben bereits eine ältere TALVEK-Version installiert.");
  EXPECT_EQ(world.RowText(2),
            "Da die vorhandenen Schriften nicht kompatibel zu der neuen TALVEK-Version");
  EXPECT_EQ(world.RowText(3), "sind, können die alten Schriften gelöscht werden.");
  EXPECT_EQ(world.RowText(4),
            "Soll das Verzeichnis C:\\TALVEK\\FONTS\\*.* komplett mit allen Dateien");
  EXPECT_EQ(world.RowText(5), "und Unterverzeichnissen gelöscht werden? (j/n)N");
  // The N at the end is the echo of the typed "n", shown as a capital letter.
  EXPECT_EQ(world.RowText(24), "Drücken Sie STRG-X oder CTRL-X zum Abbruch der Installation.");
  // 14 is yellow in the sixteen-colour text palette.
  EXPECT_EQ(world.Foreground(1, 24), 14);
  EXPECT_FALSE(world.console().Screen().CursorVisible());
  // By now the cursor has left the row of the answer.
  EXPECT_EQ(world.console().Screen().ScreenCursorRow(), 6);
}

TEST(CheckEarlierVersionTest, OnlyJDeletesTheTree) {
  struct Case {
    const char* keys;
    bool deletes;
  };
  // Either case of "j" counts as yes. Any other key tried here keeps the tree, including Return,
  // Esc and the English "y".
  const Case cases[] = {
      {"\"j\"", true},     {"\"J\"", true},  {"\"n\"", false},
      {"<Return>", false}, {"<Esc>", false}, {"\"y\"", false},
  };
  for (const Case& c : cases) {
    TestWorld world({.keys = c.keys});
    WriteFontTree(world);
    // 655 bytes is one more than the current version's marker, so the question is certain to come.
    world.WriteFile('C', "TALVEK/ANLAGE.DAT", std::string(655, 'x'));
    EXPECT_EQ(world.Run([] { CheckEarlierVersion(kPath); }), std::nullopt) << c.keys;
    EXPECT_EQ(fs::exists(world.Drive('C') / "TALVEK/FONTS"), !c.deletes) << c.keys;
    // Even after a yes, the marker next to FONTS is left alone by this step.
    EXPECT_TRUE(fs::exists(world.Drive('C') / "TALVEK/ANLAGE.DAT")) << c.keys;
  }
}

TEST(CheckEarlierVersionTest, AnExtendedKeyKeepsTheTreeAndLeavesItsScanCode) {
  TestWorld world({.keys = "<F1>"});
  WriteFontTree(world);
  world.WriteFile('C', "TALVEK/ANLAGE.DAT", "");
  std::uint8_t pending = 0;
  EXPECT_EQ(world.Run([&] {
    CheckEarlierVersion(kPath);
    // An extended key arrives as two reads, a zero and then the scan code. The question takes the
    // zero as its answer and leaves the second byte, which this read picks up: 59 for F1.
    pending = platform.console->ReadKey();
  }),
            std::nullopt);
  EXPECT_EQ(pending, 59);
  EXPECT_TRUE(fs::exists(world.Drive('C') / "TALVEK/FONTS/A.SCR"));
}

TEST(CheckEarlierVersionTest, KeysTypedBeforeTheQuestionDoNotAnswerIt) {
  // "x" is read before the step; "j" lies in the buffer when the question comes, and "n"
  // is the answer.
  TestWorld world({.keys = "\"x\" <ahead> \"j\" \"n\""});
  WriteFontTree(world);
  world.WriteFile('C', "TALVEK/ANLAGE.DAT", "");
  EXPECT_EQ(world.Run([] {
    // Reading "x" is what moves the script on, so that the "j" behind it is already waiting when
    // the step begins.
    platform.console->ReadKey();
    CheckEarlierVersion(kPath);
  }),
            std::nullopt);
  // Had the waiting "j" been taken as the answer, the tree would be gone. The step has to discard
  // earlier input before it reads.
  EXPECT_TRUE(fs::exists(world.Drive('C') / "TALVEK/FONTS/A.SCR"));
  EXPECT_EQ(world.RowText(5), "und Unterverzeichnissen gelöscht werden? (j/n)N");
}

TEST(CheckEarlierVersionTest, CtrlXAbortsBeforeAnythingIsDeleted) {
  TestWorld world({.keys = "<Ctrl-X>"});
  WriteFontTree(world);
  world.WriteFile('C', "TALVEK/ANLAGE.DAT", "");
  // Here the cancel key ends the whole program with kExitCancelled, and not merely the question.
  EXPECT_EQ(world.Run([] { CheckEarlierVersion(kPath); }), kExitCancelled);
  // The notice stands in row 1, where the first line of the question was.
  EXPECT_EQ(world.RowText(1), "Die Installation wurde durch den Benutzer abgebrochen!");
  EXPECT_TRUE(fs::exists(world.Drive('C') / "TALVEK/FONTS/SUB/B.LAS"));
  EXPECT_TRUE(TraceOf(world, "delete").empty());
}

TEST(DeleteTreeTest, DeletesFilesBeforeSubdirectoriesAndReportsEach) {
  TestWorld world;
  world.WriteFile('C', "TALVEK/FONTS/A.SCR", "a");
  world.WriteFile('C', "TALVEK/FONTS/B.SCR", "b");
  world.WriteFile('C', "TALVEK/FONTS/SUB/C.LAS", "c");
  world.WriteFile('C', "TALVEK/FONTS/SUB/DEEP/D.24P", "d");
  world.WriteFile('C', "TALVEK/KEEP.DAT", "k");
  EXPECT_EQ(world.Run([] { DeleteTree("C:\\TALVEK\\FONTS\\*.*"); }), std::nullopt);

  // Deletions and directory removals are collected in one pass to keep their order relative to
  // each other. Two separate lists could not show that a directory goes only after its contents.
  std::vector<std::string> changes;
  for (const std::string& line : world.TraceLines())
    if (line.rfind("delete ", 0) == 0 || line.rfind("rmdir ", 0) == 0) changes.push_back(line);
  // In each directory the files go first, then each subdirectory with all it holds, and the
  // directory itself last. DEEP is therefore removed before SUB, and SUB before FONTS. The pattern
  // ends in *.*, yet FONTS itself is removed as well.
  const std::vector<std::string> expected = {
      "delete C:\\TALVEK\\FONTS\\A.SCR",
      "delete C:\\TALVEK\\FONTS\\B.SCR",
      "delete C:\\TALVEK\\FONTS\\SUB\\C.LAS",
      "delete C:\\TALVEK\\FONTS\\SUB\\DEEP\\D.24P",
      "rmdir C:\\TALVEK\\FONTS\\SUB\\DEEP",
      "rmdir C:\\TALVEK\\FONTS\\SUB",
      "rmdir C:\\TALVEK\\FONTS",
  };
  EXPECT_EQ(changes, expected);
  EXPECT_FALSE(fs::exists(world.Drive('C') / "TALVEK/FONTS"));
  EXPECT_TRUE(fs::exists(world.Drive('C') / "TALVEK/KEEP.DAT"));
  // Row 24 still shows the last deleted file although three directories were removed after it, so
  // removing a directory leaves this line unchanged.
  EXPECT_EQ(world.RowText(24), "Datei C:\\TALVEK\\FONTS\\SUB\\DEEP\\D.24P wurde gelöscht");
}

TEST(DeleteTreeTest, HiddenAndSystemEntriesKeepTheirDirectories) {
  // 0x02 is the hidden attribute and 0x04 the system attribute.
  for (const char* attribute : {"0x02", "0x04"}) {
    TestWorld world;
    world.WriteFile('C', "TALVEK/FONTS/A.SCR", "a");
    world.WriteFile('C', "TALVEK/FONTS/OTHER/B.SCR", "b");
    world.WriteFile('C', "TALVEK/FONTS/SUB/INNER/LOCK.DAT", "hidden");
    world.WriteFile('C', "TALVEK/FONTS/SUB/INNER/C.SCR", "c");
    // The attributes are kept in extended attributes of the host file system. Where that has none,
    // the file would count as an ordinary one and the checks would mean nothing, so the test is
    // skipped.
    if (!SetDosAttributes(world.Drive('C') / "TALVEK/FONTS/SUB/INNER/LOCK.DAT", attribute))
      GTEST_SKIP() << "no extended attributes here";
    // A directory that cannot be emptied does not end the program: the run finishes normally with
    // LOCK.DAT still in place.
    EXPECT_EQ(world.Run([] { DeleteTree("C:\\TALVEK\\FONTS\\*.*"); }), std::nullopt);

    const fs::path fonts = world.Drive('C') / "TALVEK/FONTS";
    EXPECT_TRUE(fs::exists(fonts / "SUB/INNER/LOCK.DAT")) << attribute;
    EXPECT_FALSE(fs::exists(fonts / "SUB/INNER/C.SCR")) << attribute;
    EXPECT_FALSE(fs::exists(fonts / "A.SCR")) << attribute;
    // The directory without a protected file is removed completely, so the leftover in SUB does
    // not stop the work elsewhere in the tree.
    EXPECT_FALSE(fs::exists(fonts / "OTHER")) << attribute;
    EXPECT_TRUE(fs::is_directory(fonts / "SUB/INNER")) << attribute;
  }
}

TEST(DeleteTreeTest, AHiddenSubdirectoryIsNotEntered) {
  TestWorld world;
  world.WriteFile('C', "TALVEK/FONTS/SECRET/A.SCR", "a");
  // 0x12 is the directory bit 0x10 together with hidden, 0x02. IsSubdirectory accepts this value,
  // as the last test shows, so such an entry must be held back before that check matters.
  if (!SetDosAttributes(world.Drive('C') / "TALVEK/FONTS/SECRET", "0x12"))
    GTEST_SKIP() << "no extended attributes here";
  EXPECT_EQ(world.Run([] { DeleteTree("C:\\TALVEK\\FONTS\\*.*"); }), std::nullopt);
  EXPECT_TRUE(fs::exists(world.Drive('C') / "TALVEK/FONTS/SECRET/A.SCR"));
}

// Paths that would not fit in 79 characters are never cut into the name of another entry: such
// entries stay, and everything that fits goes.
TEST(DeleteTreeTest, LeavesEntriesWhosePathsDoNotFit) {
  TestWorld world;
  // C:\TALVEK\FONTS\ is 16 characters; each level adds 9, so level 6 is 70 characters long.
  const std::string level6 = "TALVEK/FONTS/L1111111/L2222222/L3333333/L4444444/L5555555/L6666666";
  world.WriteFile('C', level6 + "/X.SCR", "fits: 75 characters");
  // 70 characters plus the 12 of LONGNAME.SCR make 82. Cut to 79, the path would end in
  // "LONGNAME.", and DOS treats that the same as LONGNAME.
  world.WriteFile('C', level6 + "/LONGNAME.SCR", "82 characters");
  // Cut to 79, the path above would name this hidden file.
  world.WriteFile('C', level6 + "/LONGNAME", "hidden");
  // The search pattern for this level would be 70 + 9 + 3 = 82 characters long, so the directory
  // is not entered and its file stays.
  world.WriteFile('C', level6 + "/L7777777/Y.SCR", "below a pattern of 82 characters");
  world.WriteFile('C', "TALVEK/FONTS/L1111111/SHALLOW.SCR", "s");
  if (!SetDosAttributes(world.Drive('C') / level6 / "LONGNAME", "0x02"))
    GTEST_SKIP() << "no extended attributes here";
  EXPECT_EQ(world.Run([] { DeleteTree("C:\\TALVEK\\FONTS\\*.*"); }), std::nullopt);

  const fs::path c = world.Drive('C');
  EXPECT_FALSE(fs::exists(c / level6 / "X.SCR"));
  EXPECT_FALSE(fs::exists(c / "TALVEK/FONTS/L1111111/SHALLOW.SCR"));
  EXPECT_TRUE(fs::exists(c / level6 / "LONGNAME.SCR"));
  EXPECT_TRUE(fs::exists(c / level6 / "LONGNAME"));
  EXPECT_TRUE(fs::exists(c / level6 / "L7777777/Y.SCR"));
  // The word "delete" and its space take 7 characters, and the rest of the line is the path.
  for (const std::string& line : TraceOf(world, "delete")) EXPECT_LE(line.size() - 7, 79u) << line;
}

TEST(DeleteTreeTest, AReadOnlyFileEndsTheProgram) {
  TestWorld world;
  world.WriteFile('C', "TALVEK/FONTS/A.SCR", "a");
  // POSIX lets an owner remove a file with mode 0444, since that depends on the directory. The
  // refusal therefore has to come from the DOS layer, which treats the file as read-only.
  chmod((world.Drive('C') / "TALVEK/FONTS/A.SCR").c_str(), 0444);
  // Unlike a hidden file, which is passed over, a file that is found but cannot be deleted ends
  // the program.
  EXPECT_EQ(world.Run([] { DeleteTree("C:\\TALVEK\\FONTS\\*.*"); }), kExitFailed);
  EXPECT_TRUE(fs::exists(world.Drive('C') / "TALVEK/FONTS/A.SCR"));
}

// The order and the letter case both matter, because the test compares these names with the trace
// exactly as they are written here.
const std::vector<std::string> kOldFiles = {
    "talvek.exe",         "talvek.ovr",        "einricht.exe",      "anlage.dat",
    "anlage.exe",         "zeichtab.exe",      "typstart.exe",      "wegraum.exe",
    "tonwahl.exe",        "bildkat.exe",       "rix.exe",           "rix.ovr",
    "SYS\\lex.dat",       "SYS\\rasch.lx",     "SYS\\hinweis.dat",  "SYS\\k.pic",
    "SYS\\hilfe.txt",     "SYS\\einstell.dat", "SYS\\typliste.txt", "SYS\\typliste.dat",
    "SYS\\geraete.txt",   "SYS\\ablage.dat",   "TEXTE\\probe.pcx",  "TEXTE\\probe1.pcx",
    "TEXTE\\lektion.txt", "TEXTE\\zuerst.txt",
};

// Turns a DOS name into the host path under drive C: SYS\lex.dat becomes TALVEK/SYS/LEX.DAT. The
// parameter is a copy, so the list entry keeps its spelling for the trace.
std::string HostName(std::string dos_name) {
  for (char& ch : dos_name) {
    if (ch == '\\') ch = '/';
    // The cast to unsigned char is required because toupper is undefined for negative values,
    // which a plain char can hold.
    ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  }
  return "TALVEK/" + dos_name;
}

TEST(DeleteOldFilesTest, DeletesTheListInItsOrder) {
  struct Case {
    const char* name;
    bool sys;  // SYS\ exists
  };
  for (const Case& c : {Case{"complete", true}, Case{"no SYS directory", false}}) {
    TestWorld world;
    std::vector<std::string> expected;
    for (const std::string& file : kOldFiles) {
      const bool in_sys = file.rfind("SYS\\", 0) == 0;
      // Such a file is neither created nor expected. With all of them left out nothing creates
      // SYS, and the step has to carry on past the missing directory to the TEXTE entries.
      if (in_sys && !c.sys) continue;
      world.WriteFile('C', HostName(file), "old");
      expected.push_back("delete C:\\TALVEK\\" + file);
    }
    world.WriteFile('C', "TALVEK/TEXTE/NEU.TXT", "stays");
    EXPECT_EQ(world.Run([] { DeleteOldFiles(kPath); }), std::nullopt) << c.name;
    EXPECT_EQ(TraceOf(world, "delete"), expected) << c.name;
    EXPECT_EQ(world.RowText(24), "Datei C:\\TALVEK\\TEXTE\\zuerst.txt wurde gelöscht") << c.name;
    EXPECT_TRUE(fs::exists(world.Drive('C') / "TALVEK/TEXTE/NEU.TXT")) << c.name;
  }
}

TEST(DeleteOldFilesTest, AbsentFilesGiveNoMessage) {
  TestWorld world;
  world.WriteFile('C', "TALVEK/RIX.EXE", "old");
  // SYS exists here but holds none of the listed names, so its entries fail on the file and not on
  // the directory.
  world.WriteFile('C', "TALVEK/SYS/OTHER.DAT", "stays");
  EXPECT_EQ(world.Run([] {
    DeleteOldFiles(kPath);
    // The second call finds no directory at all and must end as quietly as the first.
    DeleteOldFiles("C:\\MISSING\\");
  }),
            std::nullopt);
  EXPECT_EQ(TraceOf(world, "delete"), std::vector<std::string>{"delete C:\\TALVEK\\rix.exe"});
  // RIX.EXE was the one listed file present, and its message survives the later entries and the
  // whole second call. A message for an absent file would have replaced it.
  EXPECT_EQ(world.RowText(24), "Datei C:\\TALVEK\\rix.exe wurde gelöscht");
}

TEST(CleanupAttributesTest, PlainFilesAndSubdirectories) {
  EXPECT_TRUE(IsPlainFile(0x00));
  // 0x27 combines archive, system, hidden and read-only. None of these stops an entry from being a
  // plain file; the directory bit 0x10 and the volume label bit 0x08 do.
  EXPECT_TRUE(IsPlainFile(0x27));
  EXPECT_FALSE(IsPlainFile(0x10));
  EXPECT_FALSE(IsPlainFile(0x08));
  EXPECT_TRUE(IsSubdirectory(0x10, "SUB"));
  EXPECT_TRUE(IsSubdirectory(0x12, "SUB"));
  // The entries "." and ".." carry the directory bit too. Following them would lead the deletion
  // back into the same directory or up into its parent.
  EXPECT_FALSE(IsSubdirectory(0x10, "."));
  EXPECT_FALSE(IsSubdirectory(0x10, ".."));
  EXPECT_FALSE(IsSubdirectory(0x20, "SUB"));
}

}  // namespace
}  // namespace einricht::testing

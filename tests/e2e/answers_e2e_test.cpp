// Unattended runs from an answers file by the real binary: fresh installations into targets in
// different states, the add-printer mode, each missing answer and each refused one; every run
// against its key-script twin, whose trace and screens it must repeat exactly.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "e2e/e2e_world.h"
#include "platform/exit_codes.h"

namespace einricht::e2e {
namespace {

// Runs the installer unattended from answers and checks that this equals pressing the
// corresponding keys. Most tests fill a table of TwinCase rows and hand it to RunTwins, which
// prepares two separate worlds, feeds the answers to one and the keys to the other, and lets
// ExpectTwins compare the results. A row's own check then looks at the files and trace of the
// answered run. The refusal test first compares the complete error output, which the twin
// comparison leaves out, and then sends the same rows through RunTwins. The tests of the users
// option and of the printer list stand alone without a twin.
const std::vector<std::string> kFromDiskette = {"--cd", "A:\\", "--program", "A:\\EINRICHT.EXE",
                                                "--screen-on-wait"};
// Both paths lie on the target, so a case with these arguments needs InstallDeskJet in its prepare
// step.
const std::vector<std::string> kInstalled = {"--cd", "C:\\TALVEK", "--program",
                                             "C:\\TALVEK\\EINRICHT.EXE", "--screen-on-wait"};

// Each key is followed by a space, so results can be joined directly with further keys; zero times
// gives an empty string.
std::string Repeated(const std::string& key, int times) {
  std::string keys;
  for (int i = 0; i < times; ++i) keys += key + " ";
  return keys;
}

// The path field holds the proposal C:\TALVEK\ (10 characters): cleared, then the answer.
std::string PathKeys(const std::string& path) {
  // The ten deletions match the length of the proposal exactly: with a longer proposal its tail
  // would remain behind the typed path. The quotes mark literal text, as opposed to named keys in
  // angle brackets.
  return "<Home> " + Repeated("<Del>", 10) + "\"" + path + "\" <Return> ";
}

// An answered run and its key-script twin: the same exit, trace and screens, line by line.
void ExpectTwins(const RunResult& answered, const RunResult& keyed) {
  EXPECT_EQ(answered.exit_code, keyed.exit_code);
  EXPECT_EQ(answered.trace.size(), keyed.trace.size());
  // Stops at the shorter trace, so that a difference in length, already reported above, still
  // leads to the first line where the runs part.
  for (std::size_t i = 0; i < std::min(answered.trace.size(), keyed.trace.size()); ++i) {
    if (answered.trace[i] == keyed.trace[i]) continue;
    ADD_FAILURE() << "trace line " << i + 1 << ": " << answered.trace[i] << " | twin "
                  << keyed.trace[i];
    // One differing line usually shifts all that follow, so only the first is reported.
    break;
  }
  // Must be fatal, because the loop below indexes both lists with one counter. It leaves only this
  // function; RunTwins still goes on to the case's check.
  ASSERT_EQ(answered.screens.size(), keyed.screens.size());
  for (std::size_t i = 0; i < answered.screens.size(); ++i) {
    const ScreenDump& a = answered.screens[i];
    const ScreenDump& k = keyed.screens[i];
    // Cursor position and visibility count as well as text and colours, so a run that shows the
    // same text but waits in another field is told apart.
    EXPECT_TRUE(a.rows == k.rows && a.colours == k.colours && a.column == k.column &&
                a.row == k.row && a.cursor_visible == k.cursor_visible)
        << "screen " << i + 1 << " differs";
  }
}

// A version before this one: fonts that do not fit and a marker of another size.
void LeaveEarlierVersion(E2eWorld& world) {
  world.WriteFile('C', "TALVEK/FONTS/ALT.SCR", "alte Schrift");
  world.WriteFile('C', "TALVEK/ANLAGE.DAT", std::string(100, 'x'));
}

// The demo world after a fresh installation for the DeskJet alone.
void InstallDeskJet(E2eWorld& world) {
  world.MakeDemoWorld();
  // A complete run of its own, made before the one under test. Its exit code and flag file are
  // asserted here, so a broken starting state shows up as such and not as a fault of the
  // add-printer mode.
  const RunResult fresh = world.RunAnswers("path = C:\\TALVEK\nprinters = DeskJet\n",
                                           {"--cd", "A:\\", "--program", "A:\\EINRICHT.EXE"});
  ASSERT_EQ(fresh.exit_code, kExitFinished) << fresh.TraceText() << fresh.output;
  // The length 2 is given because the string would otherwise end at the zero byte. Type n sets bit
  // n: the DeskJet is type 7, hence 0x80.
  ASSERT_EQ(world.ReadFile('C', "TALVEK/PRI_FLAG.DAT"), std::string("\x80\0", 2));
}

// The diskettes in B, A empty: the add-printer mode asks which drive.
void MoveDiskettesToB(E2eWorld& world) {
  // Has to come before the mapping of A changes, while Drive('A') still leads to the directory
  // with the diskettes.
  std::filesystem::rename(world.Drive('A'), world.Root() / "B");
  world.MapDrive('A', "A-leer");
  world.MapDrive('B', "B");
}

struct TwinCase {
  const char* name;
  // Called once for each of the two worlds, so it must leave the same state every time; any
  // difference would appear as a difference between the twins.
  std::function<void(E2eWorld&)> prepare;  // the world before both runs
  std::string answers;
  std::string keys;  // the twin
  std::vector<std::string> arguments;
  // Compared with the answered run directly and with the twin through ExpectTwins.
  int exit_code;
  // Receives the answered world and its result, and may be empty (nullptr) where the twin
  // comparison is enough.
  std::function<void(const E2eWorld&, const RunResult&)> check;
  // For answers that have no key, such as users = 3, which the twin gives as --users 3. The empty
  // default lets the other rows leave it out.
  std::vector<std::string> twin_options = {};  // what the twin gives as options instead
};

// Each case runs twice, in two worlds made alike: from answers and from the twin's keys.
void RunTwins(const std::vector<TwinCase>& cases) {
  for (const TwinCase& c : cases) {
    SCOPED_TRACE(c.name);
    E2eWorld answered_world;
    E2eWorld keyed_world;
    c.prepare(answered_world);
    c.prepare(keyed_world);
    const RunResult answered = answered_world.RunAnswers(c.answers, c.arguments);
    std::vector<std::string> twin_arguments = c.arguments;
    twin_arguments.insert(twin_arguments.end(), c.twin_options.begin(), c.twin_options.end());
    const RunResult keyed = keyed_world.Run(c.keys, twin_arguments);
    // A wrong exit code ends the whole table, not just this case, and prints trace and output for
    // the diagnosis.
    ASSERT_EQ(answered.exit_code, c.exit_code) << answered.TraceText() << answered.output;
    ExpectTwins(answered, keyed);
    if (c.check) c.check(answered_world, answered);
  }
}

void FreshWorld(E2eWorld& world) {
  world.MakeDemoWorld();
}

void EarlierVersionWorld(E2eWorld& world) {
  world.MakeDemoWorld();
  LeaveEarlierVersion(world);
}

TEST(AnswersE2eTest, OneAnswersFileInstallsIntoTargetsInEveryState) {
  const std::string answers = "# TALVEK for the DeskJet\npath = C:\\TALVEK\nprinters = DeskJet\n";
  // Six steps down from the first entry reach the seventh in the list, the DeskJet; the list order
  // is checked in ListPrintersShowsTheTypesInListOrder.
  const std::string keys = PathKeys("C:\\TALVEK") + Repeated("<Down>", 6) + "<Return> <Esc> ";
  // The same text serves the empty target, where the question about old fonts does not come up: an
  // answer that is not needed must not disturb the run.
  const std::string with_earlier = answers + "old-fonts = delete\n";
  RunTwins({
      {"an empty target", FreshWorld, with_earlier, keys + "<Return>", kFromDiskette, kExitFinished,
       [](const E2eWorld& world, const RunResult& result) {
         EXPECT_EQ(world.ReadFile('C', "TALVEK/PRI_FLAG.DAT"), std::string("\x80\0", 2));
         EXPECT_EQ(result.Last().RowText(1), "Das System ist fertig installiert!")
             << result.Last().RowText(1);
       }},
      {"an earlier version whose fonts go", EarlierVersionWorld, with_earlier,
       keys + "<Return> \"j\"", kFromDiskette, kExitFinished,
       [](const E2eWorld& world, const RunResult& result) {
         EXPECT_FALSE(world.Exists('C', "TALVEK/FONTS/ALT.SCR"));
         EXPECT_EQ(result.TraceStarting("delete C:\\TALVEK\\FONTS\\ALT.SCR").size(), 1u);
       }},
      {"an earlier version whose fonts stay", EarlierVersionWorld, answers + "OLD-FONTS = keep\n",
       keys + "<Return> \"n\"", kFromDiskette, kExitFinished,
       [](const E2eWorld& world, const RunResult& result) {
         EXPECT_EQ(world.ReadFile('C', "TALVEK/FONTS/ALT.SCR"), "alte Schrift");
         EXPECT_TRUE(result.TraceStarting("delete C:\\TALVEK\\FONTS\\ALT.SCR").empty());
       }},
      {"three users, a path of its own, printers by number",
       FreshWorld,
       "users = 3\npath = c:\\talvek3\nprinters = 2, 1, 6\n",
       PathKeys("c:\\talvek3") + "<Return> <Down> <Down> <Return> <Down> <Down> <Down> <Return> "
                                 "<Esc> <Return>",
       kFromDiskette,
       0,
       [](const E2eWorld& world, const RunResult& result) {
         EXPECT_TRUE(world.Exists('C', "TALVEK3/USER_3"));
         EXPECT_FALSE(world.Exists('C', "TALVEK3/USER_4"));
         // Types 1, 2 and 6 give 0x02 + 0x04 + 0x40 = 0x46. The answers name them as 2, 1, 6 while
         // the keys pick them in list order, so the order of the answer makes no difference.
         EXPECT_EQ(world.ReadFile('C', "TALVEK3/PRI_FLAG.DAT"), std::string("\x46\0", 2));
         EXPECT_FALSE(result.TraceStarting("mkdir C:\\TALVEK3\\USER_3").empty());
       },
       {"--users", "3"}},
      {"confirm = no cancels at the summary", FreshWorld, answers + "confirm = no\n",
       keys + "<Ctrl-X>", kFromDiskette, kExitCancelled,
       [](const E2eWorld& world, const RunResult& result) {
         EXPECT_EQ(result.Last().RowText(1),
                   "Die Installation wurde durch den Benutzer abgebrochen!");
         // Cancelling at the summary must come before the first write: not even the target
         // directory exists.
         EXPECT_FALSE(world.Exists('C', "TALVEK"));
       }},
  });
}

TEST(AnswersE2eTest, UsersFromTheAnswersAreThoseOfTheOption) {
  E2eWorld world;
  world.MakeDemoWorld();
  const std::string answers = "path = C:\\TALVEK\nprinters = 7\nusers = 3\n";
  const RunResult answered = world.RunAnswers(answers, kFromDiskette);
  ASSERT_EQ(answered.exit_code, kExitFinished) << answered.output;
  EXPECT_TRUE(world.Exists('C', "TALVEK/USER_3"));
  std::vector<std::string> both = kFromDiskette;
  // The option and the answer both say 3, yet they are refused: giving both is the error, not a
  // contradiction between them.
  both.insert(both.end(), {"--users", "3"});
  const RunResult refused = world.RunAnswers(answers, both);
  EXPECT_EQ(refused.exit_code, kExitWrongOptions);
  EXPECT_NE(refused.output.find("--users and the answer users do not go together"),
            std::string::npos)
      << refused.output;
}

TEST(AnswersE2eTest, TheAddPrinterModeAddsTypesFromAnswers) {
  RunTwins({
      {"one diskette drive", InstallDeskJet, "printers = DeskJet, 1\n",
       "<F1> <Return> <Esc> <Return> <Esc>", kInstalled, kExitFinished,
       [](const E2eWorld& world, const RunResult& result) {
         // The DeskJet's 0x80 stays and type 1 adds 0x02. The answer repeats the DeskJet because
         // leaving out an installed type is refused.
         EXPECT_EQ(world.ReadFile('C', "TALVEK/PRI_FLAG.DAT"), std::string("\x82\0", 2));
         EXPECT_TRUE(world.Exists('C', "TALVEK/FONTS/ANTIQUA.09P"));
         EXPECT_EQ(result.Last().RowText(1), "Die Schriften sind fertig installiert!");
       }},
      {"two diskette drives, the fonts from b",
       [](E2eWorld& world) {
         // The installation reads the diskettes from A, so it must be finished before they move to
         // B.
         InstallDeskJet(world);
         MoveDiskettesToB(world);
       },
       "drive = b\nprinters = 7, 24-Nadeldrucker (IBM°)\n",
       "<Home> <Del> \"b\" <Return> <F1> <Down> <Down> <Down> <Return> <Esc> <Return> <Esc>",
       kInstalled, kExitFinished,
       [](const E2eWorld& world, const RunResult&) {
         // 0xA0 is 0x80 for type 7 plus 0x20 for type 5, the 24-needle printer named by its text.
         // In the list it is the fourth entry, hence three steps down in the keys.
         EXPECT_EQ(world.ReadFile('C', "TALVEK/PRI_FLAG.DAT"), std::string("\xA0\0", 2));
         EXPECT_TRUE(world.Exists('C', "TALVEK/FONTS/ANTIQUA.24P"));
       }},
      {"no printers: the menu is left", InstallDeskJet, "path = D:\\UNUSED\n", "<Esc>", kInstalled,
       0,
       [](const E2eWorld&, const RunResult& result) {
         EXPECT_TRUE(result.TraceStarting("run ").empty()) << result.TraceText();
       }},
  });
}

TEST(AnswersE2eTest, AMissingOrRefusedAnswerEndsWith65AndOneLine) {
  // Pairs a twin with the one line the answered run must print. The twin's keys end exactly where
  // the answer is missing or refused, so both runs stop at the same prompt with the same exit
  // code.
  struct Case {
    TwinCase twin;
    std::string line;
  };
  const std::string path = PathKeys("C:\\TALVEK");
  // Takes the first entry of the list, type 1, and leaves the selection.
  const std::string printers = "<Return> <Esc> ";
  // 3 + 46 = 49 characters, over the field's limit of 44. The answer is refused before anything is
  // typed, which is why the twin of this case has no keys.
  const std::string too_long = "C:\\" + std::string(46, 'A');
  const std::vector<Case> cases = {
      {{"no path", FreshWorld, "printers = 1\n", "", kFromDiskette, kExitScriptRanOut, nullptr},
       "einricht: the answers have no \"path\" for the path dialog (the target directory)\n"},
      {{"no printers", FreshWorld, "path = C:\\TALVEK\n", path, kFromDiskette, kExitScriptRanOut,
        nullptr},
       "einricht: the answers have no \"printers\" for the printer selection\n"},
      {{"no answer to the earlier version", EarlierVersionWorld,
        "path = C:\\TALVEK\nprinters = 1\n", path + printers + "<Return>", kFromDiskette, 65,
        nullptr},
       "einricht: the answers have no \"old-fonts\" for the question whether the fonts of the "
       "earlier version are deleted (delete or keep)\n"},
      {{"no drive with two diskette drives",
        [](E2eWorld& world) {
          InstallDeskJet(world);
          MoveDiskettesToB(world);
        },
        "printers = 1, 7\n", "", kInstalled, kExitScriptRanOut, nullptr},
       "einricht: the answers have no \"drive\" for the question of the diskette drive (A or "
       "B)\n"},
      {{"a path on a diskette drive", FreshWorld, "path = a:\\talvek\nprinters = 1\n",
        PathKeys("a:\\talvek"), kFromDiskette, kExitScriptRanOut, nullptr},
       "einricht: the path dialog refused the answer \"path\": Verwendung von Pfad a:\\talvek\\ "
       "nicht möglich\n"},
      {{"a path longer than the field takes", FreshWorld, "path = " + too_long + "\nprinters = 1\n",
        "", kFromDiskette, kExitScriptRanOut, nullptr},
       "einricht: the path dialog refused the answer \"path\": its field takes at most 44 "
       "characters, \"" +
           too_long + "\" has 49\n"},
      {{"a drive that is no diskette drive",
        [](E2eWorld& world) {
          InstallDeskJet(world);
          MoveDiskettesToB(world);
        },
        "drive = C\nprinters = 1, 7\n", "<Home> <Del> \"C\" <Return>", kInstalled,
        kExitScriptRanOut, nullptr},
       "einricht: the drive question refused the answer \"drive\": Verwendung von Laufwerk C "
       "nicht möglich\n"},
      // No answer changes a diskette: the line says what is missing where.
      {{"no diskette in the drive",
        [](E2eWorld& world) {
          world.MakeDemoWorld();
          world.MapDrive('A', "A-leer");
        },
        "path = C:\\TALVEK\nprinters = 1\n", path + printers + "<Return>", kFromDiskette,
        kExitScriptRanOut, nullptr},
       "einricht: drive A: holds no diskette SYSTEM\n"},
      {{"an installed type left out", InstallDeskJet, "printers = 1\n", "<F1>", kInstalled, 65,
        nullptr},
       "einricht: the printer selection refused the answer \"printers\": type 7 is installed "
       "and cannot be taken away\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.twin.name);
    E2eWorld world;
    c.twin.prepare(world);
    const RunResult answered = world.RunAnswers(c.twin.answers, c.twin.arguments);
    EXPECT_EQ(answered.exit_code, kExitScriptRanOut);
    // Compares the entire output, so any additional line fails the case too.
    EXPECT_EQ(answered.output, c.line);
  }
  std::vector<TwinCase> twins;
  for (const Case& c : cases) twins.push_back(c.twin);
  // Runs each case again in new worlds, this time for trace and screens; the worlds of the loop
  // above are not reused.
  RunTwins(twins);
}

TEST(AnswersE2eTest, ListPrintersShowsTheTypesInListOrder) {
  E2eWorld world;
  const RunResult result = world.RunWithOnly("", {"--list-printers"});
  EXPECT_EQ(result.exit_code, kExitFinished);
  const std::string& list = result.output;
  EXPECT_EQ(list.substr(0, list.find('\n')),
            "1   9-Nadeldrucker (Epson°)       Epson T-750/1000         JX-80       "
            "MX-80/80F/T/100        RX-80/80F/T/100");
  std::string numbers;
  // Collects the first character of each line, which is the type number. After the last line's
  // newline the position equals the size of the list and the loop ends.
  for (std::size_t at = 0; at < list.size(); at = list.find('\n', at) + 1) numbers += list[at];
  // The list is not sorted by number: type 4 stands second and type 2 third. The key scripts above
  // count their steps by this order, so a change here changes them as well.
  EXPECT_EQ(numbers, "1425367");
  EXPECT_NE(list.find("\n7     HP°-DeskJet                 HP-DeskJet         HP-DeskJet Plus"),
            std::string::npos);
}

}  // namespace
}  // namespace einricht::e2e

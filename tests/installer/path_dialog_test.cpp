// The target path dialog over real drives: accepted and refused entries, the message on the
// status line, no disk access for the diskette drives, the source drive; and its helpers.
#include "installer/path_dialog.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/exit_codes.h"
#include "platform/text/cp437.h"
#include "support/dos_wrapper.h"
#include "support/test_world.h"

namespace einricht {
namespace {

using testing::TestWorld;
using testing::WorldOptions;

// Drives the path dialog with scripted keys and checks what it hands back and what it leaves on
// the screen. RunDialog puts a proposal into a DialogRun, lets AskInstallPath change it in place
// inside the world, and records the exit code. No exit code means that the dialog accepted an
// entry and returned; kExitScriptRanOut means that it was still asking when the keys were used up,
// which is how the tests recognise a refusal. The later tests call the helpers for blanks, upper
// case and path syntax directly.
struct DialogRun {
  std::optional<int> exit_code;
  char source_drive = 'A';
  std::string install_path;
};

// The proposal is in code page 437, as is the path that comes back, so callers convert with Text
// before and Cp437ToUtf8 after.
DialogRun RunDialog(TestWorld& world, std::string proposal) {
  DialogRun run;
  run.install_path = std::move(proposal);
  // Starts in white on black, so that the light grey the first screen test expects in every cell
  // must come from the dialog itself.
  world.console().SetTextColour(15);
  world.console().SetBackground(0);
  run.exit_code = world.Run([&] { AskInstallPath(run.source_drive, run.install_path); });
  return run;
}

struct AcceptCase {
  const char* name;
  const char* proposal;  // UTF-8
  const char* keys;
  const char* expected;  // UTF-8
};

// Backslashes are escaped twice, once for C++ and once for the key script: four in the source type
// a single one. A missing final backslash is appended, so c:\talvek comes back as C:\TALVEK\.
TEST(PathDialogTest, AcceptedEntries) {
  const AcceptCase cases[] = {
      {"the default confirmed", "C:\\TALVEK\\", "<Return>", "C:\\TALVEK\\"},
      {"lower case raised, backslash appended", "", "\"c:\\\\talvek\" <Return>", "C:\\TALVEK\\"},
      {"umlauts raised by the table", "", "\"c:\\\\äöü\\\\éåçæñ\" <Return>", "C:\\ÄÖÜ\\ÉÅÇÆÑ\\"},
      {"other characters above 127 kept", "", "\"C:\\\\ÄßΣ\" <Return>", "C:\\ÄßΣ\\"},
      {"the root directory", "", "\"C:\\\\\" <Return>", "C:\\"},
      {"blanks removed before the check", "", "\"C:\\\\MY DIR\" <Return>", "C:\\MYDIR\\"},
      {"a directory that does not exist yet", "", "\"c:\\\\neu\\\\sub\" <Return>",
       "C:\\NEU\\SUB\\"},
      {"colon and other punctuation allowed", "", "\"C:\\\\A-B_C!#$%&'()\" <Return>",
       "C:\\A-B_C!#$%&'()\\"},
      {"Esc checks like Return", "", "\"C:\\\\X\" <Esc>", "C:\\X\\"},
      {"F10 checks like Return", "", "\"C:\\\\X\" <F10>", "C:\\X\\"},
  };
  for (const AcceptCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestWorld world(WorldOptions{.keys = c.keys});
    DialogRun run = RunDialog(world, Text(c.proposal));
    EXPECT_FALSE(run.exit_code.has_value());
    EXPECT_EQ(Cp437ToUtf8(run.install_path), c.expected);
  }
}

struct RefuseCase {
  const char* name;
  const char* keys;   // the entry; the script then runs out while the dialog waits again
  const char* shown;  // the working copy named in the message and left in the field
  bool disk_access;   // whether the check reads a drive
};

TEST(PathDialogTest, RefusedEntries) {
  const RefuseCase cases[] = {
      {"drive A", "\"a:\\\\talvek\\\\\" <Return>", "a:\\talvek\\", false},
      {"drive B", "\"B:\\\\\" <Return>", "B:\\", false},
      {"a dot", "\"C:\\\\TALVEK.1\\\\\" <Return>", "C:\\TALVEK.1\\", true},
      {"a plus", "\"C:\\\\A+B\\\\\" <Return>", "C:\\A+B\\", true},
      {"an empty entry", "<Return>", "\\", false},
      {"no backslash after the colon", "\"C:TALVEK\\\\\" <Return>", "C:TALVEK\\", true},
      {"a drive that is not mapped", "\"D:\\\\TALVEK\" <Return>", "D:\\TALVEK\\", true},
      {"a forbidden character", "\"C:\\\\A;B\" <Esc>", "C:\\A;B\\", true},
      {"a slash", "\"C:\\\\A/B\" <F10>", "C:\\A/B\\", true},
      {"no colon at all", "\"CC\\\\TALVEK\" <Return>", "CC\\TALVEK\\", true},
  };
  for (const RefuseCase& c : cases) {
    SCOPED_TRACE(c.name);
    // B is mapped, so that only the dialog's own drive test can keep it untouched.
    TestWorld world(WorldOptions{.keys = c.keys, .map_b = true});
    // Stands between the program and the world's drives to count the operations that the check
    // makes.
    FaultInjectingDos counting(world.dos(), 0, 0);
    platform.dos = &counting;
    DialogRun run = RunDialog(world, "");
    // Puts the world's own drives back before counting goes out of scope, so that the global
    // pointer does not outlive its target.
    platform.dos = &world.dos();
    EXPECT_EQ(run.exit_code, kExitScriptRanOut);
    const std::string message = std::string("Verwendung von Pfad ") + c.shown + " nicht möglich";
    EXPECT_EQ(world.RowText(24), message);
    // The field is 74 columns wide after the five of the label and is filled up with underscores:
    // a shown path of 10 characters is followed by 64.
    EXPECT_EQ(world.RowText(3),
              std::string("Pfad:") + c.shown + std::string(74 - std::string(c.shown).size(), '_'));
    EXPECT_EQ(counting.Count() > 0, c.disk_access) << counting.Count() << " operations";
    EXPECT_TRUE(world.TraceLines().empty());
  }
}

TEST(PathDialogTest, RefusedEntryIsCorrectedInTheNormalisedField) {
  TestWorld world(WorldOptions{.keys = "\"C:\\\\MY DIR.X\" <Return> <End> <Backspace> <Backspace> "
                                       "<Backspace> <Return>"});
  DialogRun run = RunDialog(world, "");
  EXPECT_FALSE(run.exit_code.has_value());
  EXPECT_EQ(run.install_path, "C:\\MYDIR\\");
  // The message went with the next edit.
  EXPECT_EQ(world.RowText(24), "");
}

TEST(PathDialogTest, SourceDriveIsTheUpperCaseLetterOfTheProgramPath) {
  const struct {
    const char* program_path;
    char expected;
  } cases[] = {
      {"A:\\EINRICHT.EXE", 'A'},
      {"b:\\EINRICHT.EXE", 'B'},
      {"c:\\setup\\einricht.exe", 'C'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program_path);
    TestWorld world(
        WorldOptions{.keys = "<Return>", .map_b = true, .program_path = c.program_path});
    DialogRun run;
    // None of the cases expects X, so a match proves that the dialog wrote the letter. RunDialog
    // starts with A, which would let the first case pass without that.
    run.source_drive = 'X';
    run.install_path = "C:\\TALVEK\\";
    EXPECT_FALSE(world.Run([&] { AskInstallPath(run.source_drive, run.install_path); }));
    EXPECT_EQ(run.source_drive, c.expected);
  }
}

// Every cell of the first screen: the two lines of text, the label and the field with the
// proposal, all light grey on black.
TEST(PathDialogTest, FirstScreen) {
  TestWorld world(WorldOptions{.keys = ""});
  DialogRun run = RunDialog(world, "C:\\TALVEK\\");
  ASSERT_EQ(run.exit_code, kExitScriptRanOut);
  // Index 0 stays unused so that the index is the screen row; rows left empty must be blank on the
  // screen.
  std::string expected[26];
  expected[1] = "Bitte geben Sie das Plattenlaufwerk und das Verzeichnis an, unter dem";
  expected[2] = "das Programmsystem installiert werden soll!";
  expected[3] = "Pfad:C:\\TALVEK\\" + std::string(64, '_');
  for (int row = 1; row <= 25; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(world.RowText(row), expected[row]);
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(world.Foreground(column, row), 7) << "column " << column;
      ASSERT_EQ(world.Background(column, row), 0) << "column " << column;
    }
  }
  // Column 6 is the first cell of the field, so the cursor starts on the proposal's first
  // character and not behind its last.
  EXPECT_EQ(world.console().Screen().ScreenCursorColumn(), 6);
  EXPECT_EQ(world.console().Screen().ScreenCursorRow(), 3);
  EXPECT_TRUE(world.console().Screen().CursorVisible());
}

// The expected literal at the end is split after \xFF because a hex escape takes in every hex
// digit that follows, and c is one.
TEST(PathDialogTest, RemoveBlanks) {
  EXPECT_EQ(RemoveBlanks(""), "");
  EXPECT_EQ(RemoveBlanks("   "), "");
  EXPECT_EQ(RemoveBlanks(" C:\\MY  DIR \\ X"), "C:\\MYDIR\\X");
  // Only code 32: tabs and other characters stay in their order.
  EXPECT_EQ(RemoveBlanks("a\tb\xFF c"),
            "a\tb\xFF"
            "c");
}

TEST(PathDialogTest, UpperCaseCp437) {
  const struct {
    const char* from;  // UTF-8
    const char* to;
  } cases[] = {
      {"abcxyz", "ABCXYZ"},
      {"ABC 019 {|}~ @[`", "ABC 019 {|}~ @[`"},
      {"üéäåçæöñ", "ÜÉÄÅÇÆÖÑ"},
      // Accented letters without an upper case on the page, and upper case ones, stay.
      {"âàêëèïîìôòûùÿáíóú", "âàêëèïîìôòûùÿáíóú"},
      {"ÄÅÉÆÖÜÑÇ", "ÄÅÉÆÖÜÑÇ"},
      {"ßΣ°░", "ßΣ°░"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    // The conversion works on single code page bytes, so the UTF-8 literals are converted on the
    // way in and back again for the comparison.
    EXPECT_EQ(Cp437ToUtf8(UpperCaseCp437(Text(c.from))), c.to);
  }
}

TEST(PathDialogTest, UpperTableMapsOnlyTheEightLetters) {
  int raised = 0;
  // The table begins at code 128, so entry 4 belongs to 132, ä, and holds 142, Ä. Counting the
  // entries that differ from their own code catches a letter raised by mistake as well as one left
  // out.
  for (int code = 128; code <= 165; ++code)
    if (Cp437UpperTable[code - 128] != code) ++raised;
  EXPECT_EQ(raised, 8);
  EXPECT_EQ(Cp437UpperTable[132 - 128], 142);
  EXPECT_EQ(Cp437UpperTable[164 - 128], 165);
}

TEST(PathDialogTest, CheckPathSyntax) {
  const struct {
    const char* path;
    bool acceptable;
  } cases[] = {
      {"C:\\", true},
      {"C:\\TALVEK\\", true},
      {"c:\\talvek\\", true},
      {"C:\\A:B\\", true},
      {"C:\\TALVEK", false},  // a name after the last backslash
      {"C:\\TALVEK\\X.Y", false},
      {"C:", false},
      {"", false},
      {"C:\\A B\\", false},
      {"C:\\A\"B\\", false},
      {"C:\\A=B\\", false},
      {"C:\\A[B]\\", false},
      {"C:\\A|B\\", false},
      {"C:\\A<B>\\", false},
      {"C:\\A?\\", false},
      {"C:\\A*\\", false},
      {"C:\\A,B\\", false},
      {"C:\\A\tB\\", false},
      {"Q:\\", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // CheckPathSyntax is given no drives, so the world must exist during the call to provide them;
    // nothing else uses it.
    TestWorld world;
    EXPECT_EQ(CheckPathSyntax(c.path), c.acceptable);
  }
}

// Neither the missing directory NEU nor a root without a single entry may count as a bad path. The
// assertion first makes sure that the root really is empty.
TEST(PathDialogTest, CheckPathSyntaxAcceptsAnEmptyRoot) {
  TestWorld world;
  ASSERT_TRUE(std::filesystem::is_empty(world.Drive('C')));
  EXPECT_TRUE(CheckPathSyntax("C:\\NEU\\"));
}

// Removes the host directory behind C after the world has mapped it, so a path of correct form is
// refused for its drive alone.
TEST(PathDialogTest, CheckPathSyntaxRefusesADriveThatHasGone) {
  TestWorld world;
  std::filesystem::remove_all(world.Drive('C'));
  EXPECT_FALSE(CheckPathSyntax("C:\\TALVEK\\"));
}

}  // namespace
}  // namespace einricht

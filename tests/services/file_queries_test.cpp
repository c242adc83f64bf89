// The file and disk queries against real drive directories, and the silent check's status line.
#include "services/file_queries.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "services/endings.h"
#include "services/recording_dos.h"
#include "shared/console_writes.h"
#include "shared/cursor.h"
#include "support/test_world.h"

namespace einricht {
namespace {

using testing::RecordingDos;
using testing::TestWorld;
using testing::WorldOptions;

// C: holds a file, a directory and a file whose name starts with B; A: is an empty diskette.
void FillDriveC(TestWorld& world) {
  world.WriteFile('C', "X.DAT", "12345");
  // The name matters, not the content: its first letter is B, and the test for drive B checks that
  // PathExists treats it like a path on that drive.
  world.WriteFile('C', "BASIS.DAT", "");
  // The nested path also provides the directory SUB, which the directory tests rely on.
  world.WriteFile('C', "SUB/INNEN.TXT", "");
}

TEST(PathExistsTest, AnswersForFilesDirectoriesAndPatterns) {
  struct Case {
    const char* path;
    bool exists;
  };
  // A pattern needs a matching entry, except that a path containing "*.*" is also true for an
  // empty root. The two patterns on the empty A: show the difference: "*.EXE" finds nothing,
  // "*.*X" still counts. A missing drive or directory stays false even with "*.*".
  const Case cases[] = {
      {"C:\\X.DAT", true},
      {"c:\\x.dat", true},
      {"X.DAT", true},
      {"C:\\SUB", true},  // a directory without its trailing backslash
      {"C:\\SUB\\*.*", true},
      {"C:\\SUB\\*.TXT", true},
      {"C:\\SUB\\*.DAT", false},
      {"C:\\FEHLT.DAT", false},
      {"C:\\FEHLT\\*.*", false},
      {"A:\\*.*", true},  // the empty root still counts when searched for everything
      {"A:\\*.EXE", false},
      {"A:\\*.*X", true},  // "*.*" anywhere in the path
      {"Q:\\*.*", false},  // a drive that is not there
      {"", false},
  };
  TestWorld world;
  FillDriveC(world);
  for (const Case& c : cases) {
    // A leftover error from an earlier call. The check below shows that PathExists replaces it
    // with 0 for a false answer too, so a following IoCheckSilent does not end the program.
    IoStatus = 5;
    EXPECT_EQ(PathExists(c.path), c.exists) << c.path;
    EXPECT_EQ(IoStatus, 0) << c.path;
  }
}

// With one diskette drive a path starting with B or b is answered false before DOS is asked. The
// first letter alone decides, with no look at the colon, so BASIS.DAT on the current drive is
// affected as well. With two drives the same paths are searched normally.
TEST(PathExistsTest, DriveBAnswersFalseWithoutASearchOnOneDisketteDrive) {
  const char* const paths[] = {"B:\\*.*", "b:\\*.*", "BASIS.DAT", "bASIS.DAT"};
  for (bool two_drives : {false, true}) {
    TestWorld world(WorldOptions{.keys = "", .map_b = two_drives});
    FillDriveC(world);
    RecordingDos dos(world.dos());
    for (const char* path : paths) {
      // The recorder counts across the whole inner loop, so the searches of one call are the
      // difference from this value.
      const int searches_before = dos.searches;
      EXPECT_EQ(PathExists(path), two_drives) << path << " two drives " << two_drives;
      EXPECT_EQ(dos.searches - searches_before, two_drives ? 1 : 0) << path;
    }
  }
}

TEST(DirectoryExistsTest, TestsTheDirectoryThePathNames) {
  struct Case {
    const char* path;
    bool exists;
  };
  const Case cases[] = {
      {"", false},
      {"C:\\SUB\\", true},
      {"C:\\SUB\\FEHLT.TXT", true},  // the directory that would hold it
      {"C:\\S U B\\", true},         // blanks are removed
      {" C:\\SUB\\ ", true},
      {"C:\\SUB", true},  // tests C:\ that holds SUB
      {"C:\\FEHLT\\", false},
      {"C:\\FEHLT\\SUB", false},
      {"C:", true},
      {"NAME", true},  // the root of the current drive
      {"Q:\\", false},
      {"A:\\", true},  // an empty diskette's root
  };
  TestWorld world;
  FillDriveC(world);
  for (const Case& c : cases) EXPECT_EQ(DirectoryExists(c.path), c.exists) << c.path;
}

TEST(FileSizeOfTest, MeasuresWithReadOnlyAccessAndNamesTheFile) {
  TestWorld world;
  world.WriteFile('C', "LEER.DAT", "");
  // More than 16 bits can hold: a size cut to 16 bits would come back as 70000 - 65536 = 4464.
  world.WriteFile('C', "VOLL.DAT", std::string(70000, 'x'));
  world.WriteFile('C', "GESCHUTZ.DAT", "abc");
  std::filesystem::permissions(world.Drive('C') / "GESCHUTZ.DAT",
                               std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  RecordingDos dos(world.dos());

  EXPECT_EQ(FileSizeOf("C:\\LEER.DAT"), 0);
  EXPECT_EQ(CurrentFileName, "C:\\LEER.DAT");
  EXPECT_EQ(FileSizeOf("C:\\VOLL.DAT"), 70000);
  EXPECT_EQ(FileSizeOf("C:\\GESCHUTZ.DAT"), 3);
  EXPECT_EQ(IoStatus, 0);
  // One open for each of the three calls. The low three bits of 32 are 0, the DOS code for read
  // access, so the write-protected file can be measured too.
  EXPECT_EQ(dos.open_modes, (std::vector<std::uint8_t>{32, 32, 32}));
}

TEST(FileSizeOfTest, MissingFileEndsWithTheReasonOnTheStatusLine) {
  TestWorld world;
  // A missing file is not reported through the return value: FileSizeOf ends the program, so the
  // call needs Run around it.
  EXPECT_EQ(world.Run([] { FileSizeOf("C:\\FEHLT.DAT"); }), kExitFailed);
  EXPECT_EQ(world.RowText(24), "Fehler:Datei nicht gefunden:C:\\FEHLT.DAT");
}

TEST(FreeDiskSpaceTest, AsksForTheDriveThePathNames) {
  struct Case {
    const char* path;
    int drive_number;
  };
  // Drives count from A = 1, so Q is 17, in either case of letter. The number is taken only when
  // the second character is a colon: "C" and "AB:" give 0, which asks DOS for the current drive.
  const Case cases[] = {
      {"C:\\TALVEK\\", 3}, {"c:", 3},  {"a:\\", 1},     {"Q:\\X", 17}, {"C", 0}, {"", 0},
      {"TALVEK\\", 0},     {"AB:", 0}, {"\\TALVEK", 0},
  };
  TestWorld world;
  RecordingDos dos(world.dos());
  for (const Case& c : cases) {
    // Leaves just the request of the next call in the list, so the comparison also proves that
    // there was exactly one.
    dos.free_space_drives.clear();
    FreeDiskSpace(c.path);
    EXPECT_EQ(dos.free_space_drives, std::vector<int>{c.drive_number}) << c.path;
  }
}

TEST(FreeDiskSpaceTest, AnswersTheHostFiguresAndMinusOneForMissingDrives) {
  TestWorld world;
  // The figure comes from the host's disk and differs between machines, so no exact value can be
  // expected.
  EXPECT_GT(FreeDiskSpace("C:\\"), 0);
  EXPECT_EQ(FreeDiskSpace("Q:\\"), -1);
  EXPECT_EQ(FreeDiskSpace("1:\\"), -1);  // not a drive letter at all
}

TEST(NumbersTest, SmallerOfComparesAll32BitsAndNumberTextIsShortest) {
  EXPECT_EQ(SmallerOf(7, 7), 7);
  EXPECT_EQ(SmallerOf(70000, 65535), 65535);
  EXPECT_EQ(SmallerOf(65535, 70000), 65535);
  EXPECT_EQ(SmallerOf(0x10005, 6), 6);  // the low 16 bits alone would say 5
  EXPECT_EQ(SmallerOf(-1, 0), -1);

  EXPECT_EQ(NumberText(0), "0");
  EXPECT_EQ(NumberText(18), "18");
  EXPECT_EQ(NumberText(-5), "-5");
  EXPECT_EQ(NumberText(2147483647), "2147483647");
  // Written as a subtraction because 2147483648 does not fit a 32-bit int, so the lowest value has
  // no direct literal.
  EXPECT_EQ(NumberText(-2147483647 - 1), "-2147483648");
}

TEST(WaitForKeyTest, AnExtendedKeyLeavesItsScanCodeWaiting) {
  TestWorld world(WorldOptions{.keys = "<F1>"});
  // F1 arrives as two reads, 0 and then the scan code 59. WaitForKey takes just the 0, so a caller
  // that wants an empty buffer has to flush it afterwards.
  WaitForKey();
  ASSERT_TRUE(platform.console->KeyPressed());
  EXPECT_EQ(platform.console->ReadKey(), 59);
}

TEST(IoCheckSilentTest, ReturnsOnSuccessAndOtherwiseReportsOnTheStatusLine) {
  TestWorld world;
  world.bios().SetCursorShape({4, 8});
  SaveCursorShape();
  HideCursor();
  WriteAt(3, 3, "Inhalt");
  platform.console->MoveCursor(10, 12);

  // Success comes first in the same world: row 24 is still blank afterwards, so the text found
  // there later stems from the failure.
  IoStatus = 0;
  EXPECT_EQ(world.Run(IoCheckSilent), std::nullopt);
  EXPECT_EQ(world.RowText(24), "");

  IoStatus = 2;
  // Code 2 adds the current file name to its text, so the name must be set before the check runs.
  SetCurrentFileName("C:\\TALVEK\\ANLAGE.DAT");
  EXPECT_EQ(world.Run(IoCheckSilent), kExitFailed);
  EXPECT_EQ(world.RowText(24), "Fehler:Datei nicht gefunden:C:\\TALVEK\\ANLAGE.DAT");
  EXPECT_EQ(world.Foreground(1, 24), kYellow);
  EXPECT_EQ(world.RowText(3), "  Inhalt");
  // The message is written in row 24, yet the cursor is back where it stood before.
  EXPECT_EQ(platform.console->CursorColumn(), 10);
  EXPECT_EQ(platform.console->CursorRow(), 12);
  EXPECT_EQ(world.bios().ReadCursorShape(), (CursorShape{0x61, 0}));  // left as it was
}

}  // namespace
}  // namespace einricht

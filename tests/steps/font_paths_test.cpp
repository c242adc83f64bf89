// The text and path helpers of the font step, and the test that an output path stays inside
// the target directory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "steps/font_archive.h"
#include "steps/font_paths.h"
#include "support/test_world.h"

namespace einricht {
namespace {

using testing::TestWorld;

// Checks the font step's helpers with tables of inputs and expected results. ReplaceAll changes a
// string in place, DirectoryPart and ExtensionPart split a path within DOS's length limits, and
// LiesInside judges a path by its text; these run without a TestWorld. CreateDirectoryLevels works
// on a drive, so its tests make a world per case and compare the trace.
TEST(ReplaceAllTest, ReplacesLeftToRightWithoutOverlapOrRescanning) {
  struct Case {
    std::string text;
    const char* find;
    const char* replacement;
    std::string expected;
  };
  const Case cases[] = {
      {"C:\\X\\FONTS\\A.SCR", "C:\\X\\FONTS\\", "D:\\APP\\FONTS\\", "D:\\APP\\FONTS\\A.SCR"},
      {"aXbXc", "X", "YY", "aYYbYYc"},
      {"aaa", "aa", "a", "aa"},
      {"ab", "a", "aa", "aab"},
      {"C:\\\\\\A", "\\\\", "\\", "C:\\\\A"},  // three become two
      {"C:\\\\A", "\\\\", "\\", "C:\\A"},
      {"abc", "", "z", "abc"},
      {"abc", "d", "z", "abc"},
      {"", "a", "b", ""},
      {std::string(200, 'x'), "x", "yy", std::string(255, 'y')},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    ReplaceAll(text, c.find, c.replacement);
    EXPECT_EQ(text, c.expected) << c.text << " / " << c.find;
  }
}

TEST(PathPartsTest, DirectoryAndExtensionAsDosSplitsThem) {
  struct Case {
    const char* path;
    const char* directory;
    const char* extension;
  };
  // The extension starts at the first dot of the last name and keeps four characters with the dot,
  // so A.TAR.GZ gives .TAR. A dot in a directory name does not count, and a colon separates like a
  // backslash.
  const Case cases[] = {
      {"C:\\X\\FONTS\\A.SCR", "C:\\X\\FONTS\\", ".SCR"},
      {"C:\\X\\FONTS\\A.scr", "C:\\X\\FONTS\\", ".scr"},
      {"A.TAR.GZ", "", ".TAR"},
      {"C:A.B", "C:", ".B"},
      {"C:\\X.Y\\NAME", "C:\\X.Y\\", ""},
      {"C:\\X\\", "C:\\X\\", ""},
      {"C:\\A.SCREEN", "C:\\", ".SCR"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DirectoryPart(c.path), c.directory) << c.path;
    EXPECT_EQ(ExtensionPart(c.path), c.extension) << c.path;
  }
  const std::string deep = "C:\\" + std::string(70, 'D') + "\\A.SCR";
  // The directory part is 3 + 70 + 1 = 74 characters long and is cut to 67, which loses its
  // closing backslash.
  EXPECT_EQ(DirectoryPart(deep), deep.substr(0, 67));
}

TEST(CreateDirectoryLevelsTest, MakesTheMissingLevelsBelowTheRoot) {
  struct Case {
    std::string directory;
    std::vector<std::string> made;
  };
  std::string deep = "C:";
  std::vector<std::string> deep_levels;
  for (char level = 'A'; level <= 'T'; ++level) {  // more than a table of 16 backslashes holds
    deep += std::string("\\") + level;
    deep_levels.push_back("mkdir " + deep);
  }
  const Case cases[] = {
      {"C:\\TALVEK\\FONTS\\SUB\\",
       {"mkdir C:\\TALVEK\\FONTS", "mkdir C:\\TALVEK\\FONTS\\SUB"}},  // C:\TALVEK exists
      {"C:\\NEU\\A", {"mkdir C:\\NEU"}},  // only up to the last backslash
      {"C:\\", {}},
      {"C:", {}},
      {"", {}},
      {deep + "\\", deep_levels},
  };
  for (const Case& c : cases) {
    TestWorld world;
    // Puts C:\TALVEK on the drive beforehand, so the first case has to begin at FONTS.
    world.WriteFile('C', "TALVEK/.keep", "");
    EXPECT_EQ(world.Run([&] { CreateDirectoryLevels(c.directory); }), std::nullopt) << c.directory;
    // Compares the whole trace, so an attempt on a level that exists already would show up as an
    // extra line.
    EXPECT_EQ(world.TraceLines(), c.made) << c.directory;
  }
}

TEST(CreateDirectoryLevelsTest, FailureEndsTheProgram) {
  TestWorld world;
  world.WriteFile('C', "DATEI", "");  // a file where a level should be
  EXPECT_EQ(world.Run([] { CreateDirectoryLevels("C:\\DATEI\\SUB\\"); }), 1);
  EXPECT_EQ(world.RowText(24).rfind("Fehler:", 0), 0u) << world.RowText(24);
}

TEST(LiesInsideTest, OnlyNamesBelowTheDirectory) {
  struct Case {
    const char* path;
    bool inside;
  };
  // A name made of dots alone is refused wherever it leads, even .\A.SCR, which would stay inside,
  // while .A is an ordinary name. A slash separates names here too, and FONTSX shows that matching
  // the first letters is not enough.
  const Case cases[] = {
      {"C:\\T\\FONTS\\A.SCR", true},
      {"c:\\t\\fonts\\a.scr", true},
      {"C:\\T\\FONTS\\SUB\\A.SCR", true},
      {"C:\\T\\FONTS\\\\A.SCR", true},  // an empty name stays where it is
      {"C:\\T\\FONTS\\.A", true},
      {"C:\\T\\FONTS\\", false},
      {"C:\\T\\FONTS", false},
      {"C:\\T\\FONTS\\SUB\\", false},
      {"C:\\T\\FONTSX\\A.SCR", false},
      {"C:\\T\\A.SCR", false},
      {"D:\\T\\FONTS\\A.SCR", false},
      {"T\\FONTS\\A.SCR", false},
      {"C:\\T\\FONTS\\..\\A.SCR", false},
      {"C:\\T\\FONTS\\SUB\\..\\..\\A.SCR", false},
      {"C:\\T\\FONTS\\.\\A.SCR", false},
      {"C:\\T\\FONTS\\...\\A.SCR", false},
      {"C:\\T\\FONTS\\..", false},
      {"C:\\T\\FONTS\\../A.SCR", false},
      {"C:\\T\\FONTS\\SUB/../../A.SCR", false},
      {"C:\\T\\FONTS\\D:A.SCR", false},
      {"C:\\T\\FONTS\\A\x01.SCR", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LiesInside(c.path, "C:\\T\\FONTS\\"), c.inside) << c.path;
  }
  EXPECT_TRUE(LiesInside("C:\\T\\FONTS\\A.SCR", "C:\\T\\FONTS"));  // without its backslash
  // The explicit length carries the zero byte into the string. Without it the text would stop
  // after A and name a path that does lie inside.
  EXPECT_FALSE(LiesInside(std::string("C:\\T\\FONTS\\A\0B.SCR", 19), "C:\\T\\FONTS\\"));
}

}  // namespace
}  // namespace einricht

// The access test and the free-space message, and the installation's directory tree.
#include "steps/directories.h"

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

// Runs the free-space check and the making of directories in a fresh TestWorld per case and judges
// them from outside: by the code Run hands back (nullopt when the step simply returns), by the
// screen rows, and by the mkdir lines of the trace. Where a case needs a different answer from
// DOS, a wrapper built on the world's own Dos goes into platform.dos for that case and is taken
// out again before it is destroyed. Made gives the tree tests the traced order, so they check
// sequence as well as presence.
constexpr const char* kPath = "C:\\TALVEK\\";

TEST(CheckFreeSpaceTest, ComparesTheFreeSpaceWithTheRequirement) {
  struct Case {
    const char* name;
    std::int32_t free_bytes;
    std::int32_t required;
    std::optional<int> exit_code;
    const char* row1;
    const char* row2;
  };
  // Both figures end at column 40 while they fit: 29 characters of text and 11 for the free bytes,
  // 31 and 9 for the requirement. A requirement of nine digits still keeps one blank before it, so
  // 123456789 ends at column 41. A free figure of -1 counts as less than 1 and is printed as it
  // is.
  const Case cases[] = {
      {"equal", 4007731, 4007731, std::nullopt, "", ""},
      {"more", 2147483647, 5098291, std::nullopt, "", ""},
      {"one byte less", 4007730, 4007731, kExitFailed,
       "Auf dem Ziellaufwerk sind nur    4007730 Bytes frei.",
       "Es werden aber für das Programm  4007731 Bytes benötigt!"},
      {"short numbers", 512, 4284211, kExitFailed,
       "Auf dem Ziellaufwerk sind nur        512 Bytes frei.",
       "Es werden aber für das Programm  4284211 Bytes benötigt!"},
      {"nine digits push the line", 0, 123456789, kExitFailed,
       "Auf dem Ziellaufwerk sind nur          0 Bytes frei.",
       "Es werden aber für das Programm 123456789 Bytes benötigt!"},
      {"no drive figure", -1, 1, kExitFailed,
       "Auf dem Ziellaufwerk sind nur         -1 Bytes frei.",
       "Es werden aber für das Programm        1 Bytes benötigt!"},
  };
  for (const Case& c : cases) {
    TestWorld world;
    FixedFreeSpaceDos dos(world.dos(), c.free_bytes);
    platform.dos = &dos;
    EXPECT_EQ(world.Run([&] { CheckFreeSpace(kPath, c.required); }), c.exit_code) << c.name;
    EXPECT_EQ(world.RowText(1), c.row1) << c.name;
    EXPECT_EQ(world.RowText(2), c.row2) << c.name;
    if (c.exit_code) {
      EXPECT_EQ(world.RowText(3), "Die Installation wird deswegen abgebrochen!") << c.name;
      EXPECT_EQ(world.console().Screen().ScreenCursorRow(), 4) << c.name;
    }
    EXPECT_TRUE(TraceOf(world, "mkdir").empty()) << c.name;
    // The wrapper dies at the end of this loop body, before the world does, so the pointer has to
    // leave it first.
    platform.dos = &world.dos();
  }
}

TEST(CheckFreeSpaceTest, AnEmptyDriveIsReachable) {
  TestWorld world;
  EXPECT_EQ(world.Run([] { CheckFreeSpace(kPath, 1); }), std::nullopt);
}

TEST(CheckFreeSpaceTest, AnUnreachableDriveIsNamedOnTheStatusLine) {
  TestWorld world;
  // Text in row 1 shows that the access error leaves the screen alone apart from row 24, unlike
  // the shortage message, which is written from row 1 down.
  platform.console->Write("kept");
  EXPECT_EQ(world.Run([] { CheckFreeSpace("D:\\TALVEK\\", 1); }), kExitFailed);
  EXPECT_EQ(world.RowText(24), "Zugriffsfehler auf Ziellaufwerk:D:\\TALVEK\\");
  EXPECT_EQ(world.RowText(1), "kept");
}

std::vector<std::string> Made(const TestWorld& world) {
  return TraceOf(world, "mkdir");
}

TEST(CreateDirectoryTreeTest, MakesTheTreeInItsOrder) {
  struct Case {
    // As a signed 16-bit number 40000 is 40000 - 65536 = -25536. User directories start at two
    // users; a single one gets none.
    std::uint16_t users;
    std::vector<std::string> users_made;
  };
  const Case cases[] = {
      {0, {}},
      {1, {}},
      {2, {"mkdir C:\\TALVEK\\USER_1", "mkdir C:\\TALVEK\\USER_2"}},
      // Counted as a signed number: no user directories.
      {40000, {}},
  };
  for (const Case& c : cases) {
    TestWorld world;
    EXPECT_EQ(world.Run([&] { CreateDirectoryTree(kPath, c.users); }), std::nullopt) << c.users;
    std::vector<std::string> expected = {"mkdir C:\\TALVEK"};
    expected.insert(expected.end(), c.users_made.begin(), c.users_made.end());
    for (const char* below : {"FONTS", "TEXTE", "TEXTE\\HANDBUCH", "SYS", "TEMP", "DB"})
      expected.push_back(std::string("mkdir C:\\TALVEK\\") + below);
    EXPECT_EQ(Made(world), expected) << c.users;
    EXPECT_TRUE(fs::is_directory(world.Drive('C') / "TALVEK/TEXTE/HANDBUCH")) << c.users;
    EXPECT_EQ(world.RowText(1), "") << c.users;
  }
}

TEST(CreateDirectoryTreeTest, TwelveUsersAreNumberedInDecimal) {
  TestWorld world;
  EXPECT_EQ(world.Run([] { CreateDirectoryTree(kPath, 12); }), std::nullopt);
  const std::vector<std::string> made = Made(world);
  // The target is at index 0, the users at 1 to 12 and the six fixed directories from 13 on.
  ASSERT_EQ(made.size(), 1u + 12u + 6u);
  EXPECT_EQ(made[12], "mkdir C:\\TALVEK\\USER_12");
  EXPECT_EQ(made[13], "mkdir C:\\TALVEK\\FONTS");
}

TEST(CreateDirectoryTreeTest, WhatExistsIsLeftAsItIs) {
  TestWorld world;
  fs::create_directories(world.Drive('C') / "TALVEK/TEXTE/HANDBUCH");
  // The step takes a name that exists as done, whatever kind of entry it is, so this file is
  // neither replaced nor reported.
  world.WriteFile('C', "TALVEK/DB", "a plain file named like a directory");
  for (const char* below : {"FONTS", "SYS", "TEMP"})
    fs::create_directories(world.Drive('C') / "TALVEK" / below);
  EXPECT_EQ(world.Run([] { CreateDirectoryTree(kPath, 1); }), std::nullopt);
  EXPECT_TRUE(Made(world).empty());
  EXPECT_TRUE(fs::is_regular_file(world.Drive('C') / "TALVEK/DB"));
  EXPECT_EQ(world.RowText(1), "");
}

TEST(EnsurePathTest, MakesParentsFromTheTopDown) {
  TestWorld world;
  EXPECT_EQ(world.Run([] { EnsurePath("C:\\A\\B\\C\\"); }), std::nullopt);
  EXPECT_EQ(Made(world),
            (std::vector<std::string>{"mkdir C:\\A", "mkdir C:\\A\\B", "mkdir C:\\A\\B\\C"}));
}

TEST(EnsurePathTest, ADriveRootIsNeverMade) {
  TestWorld world;
  EXPECT_EQ(world.Run([] {
    EnsurePath("C:\\");
    CreateDirectoryTree("C:\\", 1);
  }),
            std::nullopt);
  // A root has no name to create, so the first directory made is FONTS, joined without a second
  // backslash.
  EXPECT_EQ(Made(world).front(), "mkdir C:\\FONTS");
  EXPECT_EQ(world.RowText(1), "");
}

// Refuses to make one directory, as a write-protected or full disk would.
class RefusingDos : public DosWrapper {
 public:
  RefusingDos(Dos& target, std::string refused) : DosWrapper(target), refused_(refused) {}
  int MakeDirectory(std::string_view path) override {
    // The comparison is exact and without a closing backslash. Other paths go through, so
    // directories made before the refusal really exist.
    return path == refused_ ? 5 : DosWrapper::MakeDirectory(path);
  }

 private:
  std::string refused_;
};

TEST(EnsurePathTest, NamesTheDirectoryThatCannotBeMade) {
  struct Case {
    const char* refused;
    const char* row1;
  };
  const Case cases[] = {
      {"C:\\TALVEK\\TEXTE\\HANDBUCH",
       "Der Pfad 'C:\\TALVEK\\TEXTE\\HANDBUCH' kann nicht angelegt werden!"},
      // A parent that cannot be made is named, and what lies below it is never tried.
      {"C:\\TALVEK\\TEXTE", "Der Pfad 'C:\\TALVEK\\TEXTE' kann nicht angelegt werden!"},
  };
  for (const Case& c : cases) {
    TestWorld world;
    RefusingDos dos(world.dos(), c.refused);
    platform.dos = &dos;
    EXPECT_EQ(world.Run([] { CreateDirectoryTree(kPath, 1); }), kExitFailed) << c.refused;
    EXPECT_EQ(world.RowText(1), c.row1) << c.refused;
    EXPECT_EQ(world.RowText(2), "Die Installation wird daher abgebrochen!") << c.refused;
    EXPECT_EQ(IoStatus, 5) << c.refused;
    // FONTS comes before TEXTE in the order and SYS after it: what was made stays, and nothing
    // after the refusal is begun.
    EXPECT_TRUE(fs::is_directory(world.Drive('C') / "TALVEK/FONTS")) << c.refused;
    EXPECT_FALSE(fs::exists(world.Drive('C') / "TALVEK/SYS")) << c.refused;
    platform.dos = &world.dos();
  }
}

}  // namespace
}  // namespace einricht::testing

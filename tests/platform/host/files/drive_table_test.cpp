// The drive table: the environment form, options over it, relative directories, image drives.
#include "platform/host/files/drive_table.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "support/host_files.h"

namespace einricht {
namespace {

TEST(DriveTable, ParsesTheEnvironmentForm) {
  struct Case {
    const char* text;
    bool ok;
    const char* table;  // ToEnvironment afterwards
  };
  const Case cases[] = {
      {"A=/x/a;C=/x/c", true, "A=/x/a;C=/x/c"},
      {"c=/x/c;a=/x/a/", true, "A=/x/a;C=/x/c"},
      {"A=/x/a;", true, "A=/x/a"},
      {"", true, ""},
      {"A", false, ""},
      {"A=", false, ""},
      {"1=/x", false, ""},
      {"A=/x/a;Cx/c", false, ""},  // nothing of a malformed text is taken
  };
  for (const Case& c : cases) {
    DriveTable table;
    EXPECT_EQ(table.ParseEnvironment(c.text), c.ok) << c.text;
    EXPECT_EQ(table.ToEnvironment(), c.table) << c.text;
  }
}

TEST(DriveTable, AnOptionOverridesTheEnvironmentForItsLetter) {
  DriveTable table;
  ASSERT_TRUE(table.ParseEnvironment("A=/env/a;C=/env/c"));
  table.Map('c', "/opt/c");
  EXPECT_EQ(table.ToEnvironment(), "A=/env/a;C=/opt/c");
  EXPECT_EQ(table.LowestMapped(), 'A');
  EXPECT_TRUE(table.IsMapped('a'));
  EXPECT_FALSE(table.IsMapped('B'));
  EXPECT_EQ(table.DirectoryOf('C').value_or(""), "/opt/c");
}

TEST(DriveTable, RelativeDirectoriesBecomeAbsolute) {
  DriveTable table;
  table.Map('D', "rel/../dir");
  EXPECT_EQ(table.DirectoryOf('D').value_or(""), std::filesystem::current_path() / "dir");
}

// Without a working directory a relative directory has no meaning: it maps nothing, and an
// environment text holding one maps none of its entries.
TEST(DriveTable, RelativeDirectoriesWithoutAWorkingDirectoryMapNothing) {
  const std::filesystem::path home = std::filesystem::current_path();
  testing::TemporaryDirectory directory{"cwd"};
  const std::filesystem::path gone = directory.Path() / "gone";
  std::filesystem::create_directories(gone);
  ASSERT_EQ(chdir(gone.c_str()), 0);
  ASSERT_EQ(rmdir(gone.c_str()), 0);
  DriveTable table;
  std::string unresolved;
  EXPECT_FALSE(table.ParseEnvironment("A=/x/a;C=rel/c", &unresolved));
  EXPECT_EQ(unresolved, "C=rel/c");
  EXPECT_FALSE(table.Map('D', "rel"));
  EXPECT_TRUE(table.Map('E', "/x/e"));
  EXPECT_EQ(table.ToEnvironment(), "E=/x/e");
  ASSERT_EQ(chdir(home.c_str()), 0);
}

TEST(DriveTable, ARegularFileMapsAnImageDriveAndAnythingElseADirectoryDrive) {
  testing::TemporaryDirectory root("drives");
  testing::WriteHostFile(root.Path() / "talvek.img", "image");
  std::filesystem::create_directories(root.Path() / "C");
  DriveTable table;
  ASSERT_TRUE(table.ParseEnvironment("A=" + (root.Path() / "talvek.img").string() +
                                     ";C=" + (root.Path() / "C").string() +
                                     ";D=" + (root.Path() / "later").string()));
  EXPECT_EQ(table.KindOf('a'), DriveKind::kImage);
  EXPECT_EQ(table.KindOf('C'), DriveKind::kDirectory);
  EXPECT_EQ(table.KindOf('D'), DriveKind::kDirectory);  // not there yet: a directory to come
  // Passed on to children as it was given.
  EXPECT_NE(table.ToEnvironment().find("A=" + (root.Path() / "talvek.img").string()),
            std::string::npos);
  table.Map('A', root.Path() / "C");
  EXPECT_EQ(table.KindOf('A'), DriveKind::kDirectory);
}

}  // namespace
}  // namespace einricht

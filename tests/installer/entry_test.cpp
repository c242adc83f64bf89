// Start-up: the mode is chosen by ANLAGE.DAT in the current directory alone.
#include "installer/entry.h"

#include <gtest/gtest.h>

#include <string>

#include "services/data_files.h"
#include "support/test_world.h"

namespace einricht {
namespace {

using testing::TestWorld;

TEST(EntryTest, AnlageDatInTheCurrentDirectorySelectsTheAddPrinterMode) {
  struct Case {
    const char* name;
    char drive;
    const char* host_path;  // created on that drive; a trailing slash makes a directory
    const char* current_directory;
    bool installed;
  };
  // The rows differ in where the name stands and in what form: a directory or a lower-case host
  // name counts as well, while a file on A: or in the parent does not.
  const Case cases[] = {
      {"file in the current directory", 'C', "TALVEK/ANLAGE.DAT", "C:\\TALVEK", true},
      {"directory of that name", 'C', "TALVEK/ANLAGE.DAT/", "C:\\TALVEK", true},
      {"host name in lower case", 'C', "TALVEK/anlage.dat", "C:\\TALVEK", true},
      {"at a root", 'C', "ANLAGE.DAT", "C:\\", true},
      {"only beside the program", 'A', "ANLAGE.DAT", "C:\\", false},
      {"only in the parent", 'C', "ANLAGE.DAT", "C:\\TALVEK", false},
      {"nowhere", 'C', "TALVEK/ANLAGE.BAK", "C:\\TALVEK", false},
  };
  for (const Case& c : cases) {
    // A new world for each row, so that a file written for an earlier one cannot be found by a
    // later one.
    TestWorld world;
    // Gives C:\TALVEK a file of its own, so that the directory exists even when the row puts its
    // file elsewhere, as "only in the parent" does.
    world.WriteFile('C', "TALVEK/README", "");
    const std::string host_path = c.host_path;
    // "TALVEK/ANLAGE.DAT/" becomes "TALVEK/ANLAGE.DAT/X", which makes ANLAGE.DAT a directory.
    if (host_path.back() == '/')
      world.WriteFile(c.drive, host_path + "X", "");
    else
      world.WriteFile(c.drive, host_path, "");
    ASSERT_EQ(platform.dos->ChangeDirectory(c.current_directory), 0) << c.name;
    EXPECT_EQ(InstalledSystemPresent(), c.installed) << c.name;
  }
}

TEST(EntryTest, DataFilePathHasOneBackslashBeforeTheName) {
  struct Case {
    const char* current_directory;
    std::string path;
  };
  // Drive and root take 3 characters, seven names 56 and the backslashes between them 6: 65 in
  // all, and 76 with "\ANLAGE.DAT", within the 79 kept below. The rows point into this string, so
  // it must outlive them.
  const std::string deep =
      "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG";
  const Case cases[] = {
      {"C:\\", "C:\\ANLAGE.DAT"},
      {"C:\\WORK", "C:\\WORK\\ANLAGE.DAT"},
      {"A:\\", "A:\\ANLAGE.DAT"},
      {deep.c_str(), (deep + "\\ANLAGE.DAT").substr(0, 79)},
  };
  for (const Case& c : cases) {
    TestWorld world;
    world.WriteFile('C', "WORK/X", "");
    world.WriteFile('C', "AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF/GGGGGGGG/X", "");
    // DataFilePath takes no argument, so the drive and directory it builds on are set here first.
    ASSERT_EQ(platform.dos->ChangeDirectory(c.current_directory), 0) << c.current_directory;
    EXPECT_EQ(DataFilePath(), c.path) << c.current_directory;
  }
}

}  // namespace
}  // namespace einricht

// What one operation learns of a directory: it reads the directory once and keeps its own
// creations, and it ends at every point where the world may change, so a change made meanwhile
// is seen. The changes here use host names in lower case, which only a new reading reveals.
#include <sys/resource.h>
#include <sys/stat.h>

#include <functional>

#include "platform/host/host_dos_fixture.h"
#include "platform/outside_changes.h"

namespace einricht::testing {
namespace {

using Names = std::vector<std::string>;

TEST_F(HostDosTest, AnOperationKnowsItsOwnCreationsAndAChangePointShowsTheWorlds) {
  Write("C/DIR/alt.dat", "alt");
  MakeDos();
  EXPECT_EQ(ReadThroughDos("C:\\DIR\\ALT.DAT"), "alt");  // found by reading the directory
  ASSERT_EQ(WriteThroughDos("C:\\DIR\\MEIN.DAT", "m"), 0);
  ASSERT_EQ(WriteThroughDos("C:\\DIR\\Beiseite.dat", "b", CreateMode::kReplaceWhenClosed), 0);
  EXPECT_EQ(NamesOf("C:\\DIR\\*.*", 0), (Names{"ALT.DAT", "BEISEITE.DAT", "MEIN.DAT"}));
  EXPECT_EQ(ReadThroughDos("C:\\DIR\\beiseite.DAT"), "b");
  // Created again in another case, a file keeps the host name it has.
  ASSERT_EQ(WriteThroughDos("C:\\DIR\\mein.dat", "m2"), 0);
  EXPECT_EQ(Read("C/DIR/MEIN.DAT"), "m2");
  EXPECT_FALSE(std::filesystem::exists(Host("C/DIR/mein.dat")));

  // What the user does while the program waits for a key.
  Write("C/DIR/neu.dat", "neu");
  std::filesystem::remove(Host("C/DIR/alt.dat"));
  std::filesystem::rename(Host("C/DIR/Beiseite.dat"), Host("C/DIR/beiseite.dat"));
  MarkOutsideChangePoint();
  EXPECT_EQ(NamesOf("C:\\DIR\\*.*", 0), (Names{"BEISEITE.DAT", "MEIN.DAT", "NEU.DAT"}));
  EXPECT_EQ(ReadThroughDos("C:\\DIR\\NEU.DAT"), "neu");
  EXPECT_EQ(ReadThroughDos("C:\\DIR\\ALT.DAT"), "<code 2>");
  ASSERT_EQ(WriteThroughDos("C:\\DIR\\BEISEITE.DAT", "b2", CreateMode::kReplaceWhenClosed), 0);
  EXPECT_EQ(Read("C/DIR/beiseite.dat"), "b2");
}

// The program's own deletes, made and removed directories and child runs end the operation: a
// directory read before one of them is read again after it.
TEST_F(HostDosTest, TheProgramsOwnChangesEndTheOperation) {
  struct Case {
    const char* name;
    std::function<int(HostDos&)> act;
  };
  const Case cases[] = {
      {"delete", [](HostDos& dos) { return dos.DeleteFile("C:\\DIR\\WEG.DAT"); }},
      {"mkdir", [](HostDos& dos) { return dos.MakeDirectory("C:\\NEU"); }},
      {"rmdir", [](HostDos& dos) { return dos.RemoveDirectory("C:\\LEER"); }},
      {"run", [](HostDos& dos) { return dos.RunProgram("C:\\NICHTS.EXE", ""); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(Host("C"));
    Write("C/DIR/weg.dat", "w");
    Write("C/DIR/ALT.DAT", "a");
    std::filesystem::create_directories(Host("C/LEER"));
    Write("C/NICHTS.EXE", "#!/bin/sh\nexit 0\n");
    ::chmod(Host("C/NICHTS.EXE").c_str(), 0755);
    MakeDos();
    EXPECT_EQ(NamesOf("C:\\DIR\\*.*", 0), (Names{"ALT.DAT", "WEG.DAT"}));
    Write("C/DIR/spaet.dat", "s");
    ASSERT_EQ(c.act(dos()), 0);
    Names expected{"ALT.DAT", "SPAET.DAT"};
    if (std::string(c.name) != "delete") expected.push_back("WEG.DAT");
    EXPECT_EQ(NamesOf("C:\\DIR\\*.*", 0), expected);
    EXPECT_EQ(ReadThroughDos("C:\\DIR\\SPAET.DAT"), "s");
  }
}

// What a child program does to a directory the operation read before is seen after it.
TEST_F(HostDosTest, AChildsChangesAreSeenAfterItRan) {
  Write("C/DIR/alt.dat", "alt");
  Write("C/PACK.EXE", "#!/bin/sh\nrm DIR/alt.dat\necho neu > DIR/neu.dat\nmkdir DIR/unter\n");
  ::chmod(Host("C/PACK.EXE").c_str(), 0755);
  MakeDos();
  EXPECT_EQ(ReadThroughDos("C:\\DIR\\ALT.DAT"), "alt");
  ASSERT_EQ(dos().RunProgram("C:\\PACK.EXE", ""), 0);
  EXPECT_EQ(NamesOf("C:\\DIR\\*.*", kDirectory), (Names{".", "..", "NEU.DAT", "UNTER"}));
  EXPECT_EQ(ReadThroughDos("C:\\DIR\\NEU.DAT"), "neu\n");
  EXPECT_EQ(ReadThroughDos("C:\\DIR\\ALT.DAT"), "<code 2>");
}

// A file another process made under the very name since the directory was read is replaced, as
// it would have been had the program known of it, and never doubled.
TEST_F(HostDosTest, AFileMadeMeanwhileUnderItsNameIsReplaced) {
  for (CreateMode mode : {CreateMode::kTruncate, CreateMode::kReplaceWhenClosed}) {
    std::filesystem::remove_all(Host("C"));
    Write("C/DIR/other.dat", "o");
    MakeDos();
    EXPECT_EQ(NamesOf("C:\\DIR\\*.*", 0), Names{"OTHER.DAT"});
    Write("C/DIR/X.DAT", "von aussen");
    ASSERT_EQ(WriteThroughDos("C:\\DIR\\X.DAT", "neu", mode), 0);
    EXPECT_EQ(Read("C/DIR/X.DAT"), "neu");
    EXPECT_EQ(NamesOf("C:\\DIR\\*.*", 0), (Names{"OTHER.DAT", "X.DAT"}));
  }
}

// One operation that goes through a directory for each of 255 users holds a bounded number of
// descriptors: it works with far fewer than the directories it visits.
TEST_F(HostDosTest, AnOperationThroughManyDirectoriesHoldsFewDescriptors) {
  constexpr int kDirectories = 255;
  for (int i = 1; i <= kDirectories; ++i)
    std::filesystem::create_directories(Host("C/T/USER_" + std::to_string(i)));
  MakeDos();
  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  const struct rlimit low = {64, saved.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  int failed = 0;
  for (int i = 1; i <= kDirectories; ++i) {
    if (WriteThroughDos("C:\\T\\USER_" + std::to_string(i) + "\\ABLAGE.DAT", "a") != 0) ++failed;
  }
  ::setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(Read("C/T/USER_255/ABLAGE.DAT"), "a");
}

}  // namespace
}  // namespace einricht::testing

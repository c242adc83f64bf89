// Loading ANLAGE.DAT and PRI_FLAG.DAT: where each is looked for, what a good pair gives, and
// the screen that ends the program when one cannot be used.
#include "services/data_files.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text/cp437.h"
#include "shared/program_state.h"
#include "support/dos_wrapper.h"
#include "support/test_world.h"

namespace einricht {
namespace {

using testing::TestWorld;
using testing::WorldOptions;

// Checks where the two data files are looked for and what loading them gives, using a fresh
// simulated machine for each case. Record builds the bytes of an ANLAGE.DAT, the tests put it on a
// drive beside a two-byte PRI_FLAG.DAT, and LoadInstallationData runs inside world.Run, which
// yields an exit code only if the program ended. The screen, the cursor and the trace then show
// whether loading stayed silent or stopped with a message.
std::string Record(const std::string& directory, std::size_t size = kInstallRecordSize) {
  std::string record(size, '\0');
  // Byte 0 holds the length and the characters start at byte 1: "C:\TALVEK\FONTS\" stores 16, then
  // fills bytes 1 to 16.
  record[0] = static_cast<char>(directory.size());
  record.replace(1, directory.size(), directory);
  // A directory longer than the room after byte 0 makes replace grow the string, so the result is
  // cut back to the asked size.
  return record.substr(0, size);
}

TEST(PrinterFlagPathTest, BesideTheRunningProgram) {
  struct Case {
    const char* program;
    const char* expected;
  };
  // The third path has a drive but no backslash; the flag file is then expected in that drive's
  // root.
  const Case cases[] = {
      {"A:\\EINRICHT.EXE", "A:\\PRI_FLAG.DAT"},
      {"C:\\TALVEK\\EINRICHT.EXE", "C:\\TALVEK\\PRI_FLAG.DAT"},
      {"A:EINRICHT.EXE", "A:\\PRI_FLAG.DAT"},
  };
  for (const Case& c : cases) {
    WorldOptions options;
    options.program_path = c.program;
    TestWorld world(options);
    EXPECT_EQ(PrinterFlagPath(), c.expected) << c.program;
  }
}

// A platform that cannot tell the program's path.
class NoProgramPath : public DosWrapper {
 public:
  using DosWrapper::DosWrapper;
  std::string ProgramPath() override { return ""; }
};

TEST(PrinterFlagPathTest, UnknownProgramPathMeansTheCurrentDrivesRoot) {
  TestWorld world;
  NoProgramPath dos(world.dos());
  platform.dos = &dos;
  EXPECT_EQ(PrinterFlagPath(), "\\PRI_FLAG.DAT");
  // dos is destroyed before world, so without this line platform.dos would point to a dead object
  // while the world is torn down.
  platform.dos = &world.dos();
}

TEST(LoadInstallationDataTest, GoodFilesGiveDirectoryAndPrintersSilently) {
  WorldOptions options;
  options.start_directory = "C:\\TALVEK";
  options.program_path = "C:\\TALVEK\\EINRICHT.EXE";
  TestWorld world(options);
  world.WriteFile('C', "TALVEK/ANLAGE.DAT", Record("C:\\TALVEK\\FONTS\\"));
  // The length is passed because the second byte is zero and would otherwise end the string. 0x82
  // has bits 1 and 7 set, which gives printers 1 and 7 but not 2.
  world.WriteFile('C', "TALVEK/PRI_FLAG.DAT", std::string("\x82\0", 2));
  world.console().MoveCursor(7, 9);

  InstallationData data;
  ASSERT_FALSE(world.Run([&] { data = LoadInstallationData(); }));
  EXPECT_EQ(data.InstalledDirectory(), "C:\\TALVEK\\FONTS\\");
  EXPECT_TRUE(data.printers.Has(1));
  EXPECT_TRUE(data.printers.Has(7));
  EXPECT_FALSE(data.printers.Has(2));
  EXPECT_EQ(CurrentFileName, "C:\\TALVEK\\PRI_FLAG.DAT");
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(world.RowText(row), "") << row;
  EXPECT_EQ(world.console().CursorColumn(), 7);
  EXPECT_EQ(world.console().CursorRow(), 9);
  for (const std::string& line : world.TraceLines())
    EXPECT_TRUE(line.rfind("wait", 0) == 0) << line;  // nothing created or deleted
}

TEST(LoadInstallationDataTest, LongestDirectoryThatFitsIsTakenWhole) {
  // One character more is refused, as the 80-character case below shows.
  const std::string directory = "C:\\" + std::string(75, 'D') + "\\";  // 79 characters
  TestWorld world;
  world.WriteFile('C', "ANLAGE.DAT", Record(directory));
  world.WriteFile('A', "PRI_FLAG.DAT", std::string("\x04\0", 2));
  InstallationData data;
  ASSERT_FALSE(world.Run([&] { data = LoadInstallationData(); }));
  EXPECT_EQ(data.InstalledDirectory(), directory);
}

TEST(LoadInstallationDataTest, MissingDataFileClearsTheScreenAndEnds) {
  TestWorld world(WorldOptions{.keys = "<Space>"});
  world.console().Write("alter Inhalt");
  // The flag file is present, so only the missing ANLAGE.DAT can end the run.
  world.WriteFile('A', "PRI_FLAG.DAT", std::string("\x04\0", 2));
  EXPECT_EQ(world.Run([] { LoadInstallationData(); }), 1);
  EXPECT_EQ(world.RowText(1), "Die Installations-Datei C:\\ANLAGE.DAT");
  EXPECT_EQ(world.RowText(2), "existiert nicht.");
  EXPECT_EQ(world.RowText(3), "");
  EXPECT_EQ(world.RowText(4), "Das Anwendungsprogramm kann leider nicht gestartet werden.");
  EXPECT_EQ(world.RowText(5), "Bitte drücken Sie eine Taste ...");
}

TEST(LoadInstallationDataTest, DirectoryTooLongToBeAPathIsRefused) {
  const std::string directory = "C:\\" + std::string(76, 'D') + "\\";  // 80 characters
  TestWorld world(WorldOptions{.keys = "<Space>"});
  world.WriteFile('C', "ANLAGE.DAT", Record(directory));
  world.WriteFile('A', "PRI_FLAG.DAT", std::string("\x04\0", 2));
  // This refusal does not start at the top: its text begins in the cursor's row, hence rows 3, 4
  // and 6 below.
  world.console().MoveCursor(1, 3);
  EXPECT_EQ(world.Run([] { LoadInstallationData(); }), 1);
  EXPECT_EQ(world.RowText(3), "Die Install-Datei C:\\ANLAGE.DAT");
  EXPECT_EQ(world.RowText(4), "nennt ein zu langes Verzeichnis und kann nicht geladen werden.");
  EXPECT_EQ(world.RowText(6), "Das Anwendungsprogramm kann leider nicht gestartet werden.");
}

}  // namespace
}  // namespace einricht

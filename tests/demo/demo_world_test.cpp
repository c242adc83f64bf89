// The demo world's stand-in programs, run as the setup program runs them: directly, in a
// working directory, with the drive table in the environment.
#include "demo/demo_world.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/child_run.h"
#include "support/host_files.h"

namespace einricht {
namespace {

namespace fs = std::filesystem;

using testing::ReadHostFile;

// Builds a fresh demo world in a temporary directory for each test and runs its programs as child
// processes. The subdirectories A and C of the root stand for the diskette and the hard disk. A
// test makes a target directory on C, runs a program from A or C there through RunIn, and then
// examines the files left on the host. Tests that need the installed tool first unpack it with
// TK.EXE, since C starts out empty.
class DemoWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(CreateDemoWorld(root_, error)) << error;
  }

  // Runs a program of the world in `directory` with its arguments; answers its exit status.
  int RunIn(const fs::path& directory, const fs::path& program,
            const std::vector<std::string>& arguments, const std::string& drives = "") {
    testing::ChildRun run;
    run.program = program;
    run.arguments = arguments;
    run.directory = directory;
    // An empty table leaves the ChildRun default untouched, which the font archive test uses for
    // its run without drives.
    if (!drives.empty()) run.drives = drives;
    return testing::RunChild(run);
  }

  fs::path A() const { return root_ / "A"; }
  fs::path C() const { return root_ / "C"; }
  // Has to be declared before root_, which is initialised from its path.
  testing::TemporaryDirectory temporary_{"demo"};
  const fs::path root_ = temporary_.Path();
};

TEST_F(DemoWorldTest, DisketteHoldsLabelSetupProgramAndGroups) {
  for (const char* file :
       {"SYSTEM", "EINRICHT.EXE", "PACK.EXE", "TALVEK/TK.EXE", "TALVEK/TEXTE/TXT.EXE",
        "TALVEK/TEXTE/HANDBUCH/HANDBUCH.EXE", "TALVEK/SYS/SYS.EXE"})
    EXPECT_TRUE(fs::is_regular_file(A() / file)) << file;
  EXPECT_TRUE(fs::is_directory(C()));
  EXPECT_TRUE(fs::is_empty(C()));
}

// The programs lie on A but run with a directory on C as their working directory, so files found
// there show that unpacking goes by the working directory and not by the program's place.
TEST_F(DemoWorldTest, ArchivesUnpackIntoTheirWorkingDirectory) {
  const fs::path target = C() / "TALVEK";
  fs::create_directories(target);
  ASSERT_EQ(RunIn(target, A() / "TALVEK" / "TK.EXE", {}), 0);
  for (const char* file : {"TALVEK.EXE", "ANLAGE.EXE", "TYPSTART.EXE", "PROGRAMM.DAT"})
    EXPECT_TRUE(fs::is_regular_file(target / file)) << file;
  // The configuration test starts the unpacked ANLAGE.EXE as a host program, which needs the
  // execute bit.
  EXPECT_NE(fs::status(target / "ANLAGE.EXE").permissions() & fs::perms::owner_exec,
            fs::perms::none);
  // Text files are DOS text: code page 437 and CR LF.
  ASSERT_EQ(RunIn(target, A() / "TALVEK" / "TEXTE" / "TXT.EXE", {}), 0);
  const auto letter = ReadHostFile(target / "BRIEF.TXT");
  ASSERT_TRUE(letter);
  // Byte 81 hex is ü in code page 437; UTF-8 text would have two bytes there and not match.
  EXPECT_NE(letter->find("f\x81r Ihre"), std::string::npos);
  EXPECT_NE(letter->find("Herren,\r\n"), std::string::npos);
}

TEST_F(DemoWorldTest, ConfigurationToolWritesBothDataFilesBesideItself) {
  const fs::path program = C() / "TALVEK";
  fs::create_directories(program / "FONTS");
  ASSERT_EQ(RunIn(program, A() / "TALVEK" / "TK.EXE", {}), 0);

  // The working directory is not where the files go: the tool's own directory is.
  ASSERT_EQ(RunIn(program / "FONTS", program / "ANLAGE.EXE", {"/new", "C:\\TALVEK\\"}), 0);
  const auto record = ReadHostFile(program / "ANLAGE.DAT");
  ASSERT_TRUE(record);
  ASSERT_EQ(record->size(), 654u);
  EXPECT_EQ(static_cast<unsigned char>((*record)[0]), 16);
  EXPECT_EQ(record->substr(1, 16), "C:\\TALVEK\\FONTS\\");
  EXPECT_EQ(record->substr(17), std::string(654 - 17, '\0'));

  struct Case {
    const char* flags;
    // The flag at position i, counted from 0, sets bit i + 1, and bit 0 stays clear. So 1000001
    // sets bits 1 and 7, which is 02 + 80 = 82 hex, and 0010000 sets bit 3, which is 08.
    unsigned char first_byte;
  };
  for (const Case& c : {Case{"1000001", 0x82}, Case{"0000000", 0x00}, Case{"1111111", 0xFE},
                        Case{"0010000", 0x08}}) {
    ASSERT_EQ(RunIn(program / "FONTS", program / "ANLAGE.EXE", {"/printer", c.flags}), 0);
    const auto flags = ReadHostFile(program / "PRI_FLAG.DAT");
    ASSERT_TRUE(flags) << c.flags;
    // Built from a character list because the expected text contains a zero byte, which a plain
    // literal would end at; the size of two bytes is compared as well.
    EXPECT_EQ(*flags, std::string({static_cast<char>(c.first_byte), '\0'})) << c.flags;
  }
  EXPECT_FALSE(fs::exists(program / "FONTS" / "PRI_FLAG.DAT"));
}

TEST_F(DemoWorldTest, FontArchiveProgramLeavesTheArchiveFromTheDriveTable) {
  const fs::path fonts = C() / "TALVEK" / "FONTS";
  fs::create_directories(fonts);
  const std::string drives = "A=" + A().string() + ";C=" + C().string();
  ASSERT_EQ(RunIn(fonts, A() / "PACK.EXE", {}, drives), 0);
  const auto archive = ReadHostFile(fonts / "PACK.DAT");
  ASSERT_TRUE(archive);
  // Guards the fixed offsets read below.
  ASSERT_GT(archive->size(), 65554u);
  // The count is stored low byte first. The casts keep a byte of 80 hex or more from turning
  // negative before the two are joined.
  const int count = static_cast<unsigned char>((*archive)[65472]) |
                    static_cast<unsigned char>((*archive)[65473]) << 8;
  EXPECT_EQ(count, 8);
  EXPECT_EQ(archive->substr(65475, 16), "C:\\TALVEK\\FONTS\\");

  // Without the drive table it still finds the archive where the world was made.
  fs::remove(fonts / "PACK.DAT");
  ASSERT_EQ(RunIn(fonts, A() / "PACK.EXE", {}), 0);
  EXPECT_TRUE(fs::exists(fonts / "PACK.DAT"));
}

// Changes both drives and then creates the world again over them. A rebuilt world would lose the
// marker or bring the deleted text back; the second call has to succeed and do neither.
TEST_F(DemoWorldTest, AnExistingWorldIsKept) {
  testing::WriteHostFile(C() / "MARKE.TXT", "x");
  fs::remove(A() / "TALVEK" / "LIESMICH.TXT");
  std::string error;
  ASSERT_TRUE(CreateDemoWorld(root_, error)) << error;
  EXPECT_TRUE(fs::exists(C() / "MARKE.TXT"));
  EXPECT_FALSE(fs::exists(A() / "TALVEK" / "LIESMICH.TXT"));
}

}  // namespace
}  // namespace einricht

// The copy-and-extract sequence over a real diskette directory with stand-in archives, and the
// wildcard copy.
#include "steps/copy_and_extract.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/host_dos.h"
#include "services/endings.h"
#include "shared/program_state.h"
#include "steps/directories.h"
#include "steps/step_world.h"
#include "support/host_files.h"

namespace einricht::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPath = "C:\\TALVEK\\";
// The exact length in bytes: a page file that is shorter or longer fails the check.
constexpr std::uintmax_t kPageFileSize = 1388544;

// With this one-member set, a complete run starts five archives, FONTS\PACK.EXE being the last.
PrinterSet DeskJetOnly() {
  PrinterSet set;
  set.Add(7);
  return set;
}

bool IsEmptyPageFile(const fs::path& path) {
  // The type is tested first because file_size throws for a missing file. The length must be
  // tested as well, since all_of is true for an empty string and an empty file would pass.
  if (!fs::is_regular_file(path) || fs::file_size(path) != kPageFileSize) return false;
  const std::string bytes = ReadHostFileOrEmpty(path);
  return std::all_of(bytes.begin(), bytes.end(), [](char ch) { return ch == 0; });
}

std::string BatchFile(const std::string& path, int user) {
  const std::string number = std::to_string(user);
  return "ECHO OFF\r\n" + path.substr(0, 2) + "\r\nCD " + path + "USER_" + number +
         "\r\n..\\TALVEK\r\nCD ..\r\nECHO ON\r\n";
}

TEST(CopyAndExtractTest, FillsTheTreeForEachUserCount) {
  // 0 users get no page file, 1 user gets it in SYS, and 2 users get one each in USER_1 and
  // USER_2.
  for (std::uint16_t users : {0, 1, 2}) {
    TestWorld world;
    MakeSystemDiskette(world);
    // An older, longer page file is replaced.
    world.WriteFile('C', "TALVEK/SYS/ABLAGE.DAT", std::string(2000000, 'x'));
    // A marker for the end of the test: if a diskette prompt cleared the screen, this text would
    // be gone.
    platform.console->Write("kept");
    bool done = false;
    EXPECT_EQ(world.Run([&] {
      // The tree has to exist first, because the copies and archives go into its directories.
      CreateDirectoryTree(kPath, users);
      done = CopyAndExtract('A', kPath, DeskJetOnly(), users);
    }),
              std::nullopt)
        << users;
    EXPECT_TRUE(done) << users;

    const fs::path p = world.Drive('C') / "TALVEK";
    EXPECT_EQ(ReadHostFileOrEmpty(p / "EINRICHT.EXE"), "setup program") << users;
    EXPECT_EQ(ReadHostFileOrEmpty(p / "PROGRAM.DAT"), "program data") << users;
    EXPECT_EQ(ReadHostFileOrEmpty(p / "TEXTE/BRIEF.TXT"), "a letter") << users;
    for (const char* unpacked : {"TK.OUT", "TEXTE/TXT.OUT", "TEXTE/HANDBUCH/HB.OUT", "SYS/SYS.OUT"})
      EXPECT_TRUE(fs::exists(p / unpacked)) << users << " " << unpacked;
    for (const char* archive : {"TK.EXE", "TEXTE/TXT.EXE", "TEXTE/HANDBUCH/HANDBUCH.EXE",
                                "SYS/SYS.EXE", "FONTS/PACK.EXE", "FONTS/PACK.DAT"})
      EXPECT_FALSE(fs::exists(p / archive)) << users << " " << archive;

    EXPECT_EQ(fs::exists(p / "USER_1.BAT"), users == 2) << users;
    EXPECT_FALSE(fs::exists(p / "USER_3.BAT")) << users;
    if (users == 2) {
      EXPECT_EQ(ReadHostFileOrEmpty(p / "USER_1.BAT"), BatchFile(kPath, 1));
      EXPECT_EQ(ReadHostFileOrEmpty(p / "USER_2.BAT"), BatchFile(kPath, 2));
      EXPECT_TRUE(IsEmptyPageFile(p / "USER_1/ABLAGE.DAT"));
      EXPECT_TRUE(IsEmptyPageFile(p / "USER_2/ABLAGE.DAT"));
    }
    if (users == 1) {
      // The old file had 2000000 bytes. Writing over it without cutting it off would leave its
      // tail, and the length check would fail.
      EXPECT_TRUE(IsEmptyPageFile(p / "SYS/ABLAGE.DAT"));
    } else {
      // Not written, so the old one stays as it was.
      EXPECT_EQ(fs::file_size(p / "SYS/ABLAGE.DAT"), 2000000u) << users;
    }

    // The order of the runs is fixed and the same for each user count. Each line also records the
    // working directory and the result, here 0 throughout.
    EXPECT_EQ(TraceOf(world, "run"),
              (std::vector<std::string>{
                  "run C:\\TALVEK\\TK.EXE \"\" in C:\\TALVEK -> 0",
                  "run C:\\TALVEK\\TEXTE\\TXT.EXE \"\" in C:\\TALVEK\\TEXTE -> 0",
                  "run C:\\TALVEK\\TEXTE\\HANDBUCH\\HANDBUCH.EXE \"\" in "
                  "C:\\TALVEK\\TEXTE\\HANDBUCH -> 0",
                  "run C:\\TALVEK\\SYS\\SYS.EXE \"\" in C:\\TALVEK\\SYS -> 0",
                  "run C:\\TALVEK\\FONTS\\PACK.EXE \"\" in C:\\TALVEK\\FONTS -> 0",
              }))
        << users;
    // The label file was there: no prompt cleared the screen.
    EXPECT_EQ(world.RowText(1), "kept") << users;
    // The page file step shows its message even with 0 users, when no such file is written.
    EXPECT_EQ(world.RowText(24), "Seitendatei erzeugen") << users;
  }
}

TEST(CopyAndExtractTest, BatchFilesNameTheTargetDrive) {
  TestWorld world;
  MakeSystemDiskette(world);
  fs::create_directories(world.Root() / "D");
  DriveTable drives;
  // This test needs a drive D, so it builds its own table and its own HostDos, reusing the world's
  // directories for A and C.
  drives.Map('A', world.Drive('A'));
  drives.Map('C', world.Drive('C'));
  drives.Map('D', world.Root() / "D");
  Trace trace;
  HostDosOptions options;
  options.start_directory = "C:\\";
  options.program_path = "A:\\EINRICHT.EXE";
  HostDos dos(drives, options, trace, nullptr);
  platform.dos = &dos;
  const std::string path = "D:\\TEXT\\TALVEK\\";
  EXPECT_EQ(world.Run([&] {
    CreateDirectoryTree(path, 2);
    CopyAndExtract('A', path, DeskJetOnly(), 2);
  }),
            std::nullopt);
  // The local HostDos ends with this test, so the platform must point to the world's DOS again
  // before that.
  platform.dos = &world.dos();

  const fs::path p = world.Root() / "D/TEXT/TALVEK";
  // Written out in full so that this file is checked without the BatchFile helper, which serves
  // for the second user.
  EXPECT_EQ(ReadHostFileOrEmpty(p / "USER_1.BAT"),
            "ECHO OFF\r\nD:\r\nCD D:\\TEXT\\TALVEK\\USER_1\r\n..\\TALVEK\r\nCD ..\r\nECHO ON\r\n");
  EXPECT_EQ(ReadHostFileOrEmpty(p / "USER_2.BAT"), BatchFile(path, 2));
  EXPECT_TRUE(IsEmptyPageFile(p / "USER_2/ABLAGE.DAT"));
}

TEST(CopyAndExtractTest, ACancelledPromptCopiesNothing) {
  TestWorld world({.keys = "<Ctrl-X>"});
  MakeSystemDiskette(world);
  // Without the SYSTEM file the diskette is not recognised and the prompt appears, ready to
  // receive the Ctrl-X.
  fs::remove(world.Drive('A') / "SYSTEM");
  // Starts as true, so the false expected below can come only from the return value. Cancelling
  // here reports back to the caller and does not end the program, as the empty exit code shows.
  bool done = true;
  EXPECT_EQ(world.Run([&] {
    CreateDirectoryTree(kPath, 1);
    done = CopyAndExtract('A', kPath, DeskJetOnly(), 1);
  }),
            std::nullopt);
  EXPECT_FALSE(done);
  EXPECT_FALSE(fs::exists(world.Drive('C') / "TALVEK/EINRICHT.EXE"));
  EXPECT_TRUE(TraceOf(world, "create").empty());
  EXPECT_TRUE(TraceOf(world, "run").empty());
}

TEST(CopyAndExtractTest, AMissingGroupStillRunsItsArchiveStep) {
  TestWorld world;
  MakeSystemDiskette(world);
  // Leaves the SYS group with nothing to copy, so SYS.EXE does not reach the hard disk.
  fs::remove_all(world.Drive('A') / "TALVEK/SYS");
  bool done = false;
  EXPECT_EQ(world.Run([&] {
    CreateDirectoryTree(kPath, 1);
    done = CopyAndExtract('A', kPath, DeskJetOnly(), 1);
  }),
            std::nullopt);
  EXPECT_TRUE(done);
  const std::vector<std::string> runs = TraceOf(world, "run");
  ASSERT_EQ(runs.size(), 5u);
  // Compares only the start of the line, up to the arrow. The attempt must be recorded in its
  // usual fourth place, and the result code after it is left open.
  EXPECT_EQ(runs[3].rfind("run C:\\TALVEK\\SYS\\SYS.EXE \"\" in C:\\TALVEK\\SYS -> ", 0), 0u)
      << runs[3];
  // The failed start does not stop the sequence: the later page file is still written.
  EXPECT_TRUE(IsEmptyPageFile(world.Drive('C') / "TALVEK/SYS/ABLAGE.DAT"));
}

// Fails one write of the page file as a full disk does.
class FullDiskDos : public DosWrapper {
 public:
  explicit FullDiskDos(Dos& target) : DosWrapper(target) {}
  // Notes the handle when ABLAGE.DAT is created successfully, so that WriteFile can tell this file
  // from the copies, which must not fail.
  int CreateFile(std::string_view path, FileHandle& handle, CreateMode mode) override {
    const int code = DosWrapper::CreateFile(path, handle, mode);
    if (code == 0 && path.ends_with("ABLAGE.DAT")) page_file_ = handle;
    return code;
  }
  int WriteFile(FileHandle handle, const void* buffer, std::uint32_t count) override {
    // The counter moves only when the handle matches. 49 writes to the page file succeed and the
    // 50th returns 101, the Turbo Pascal code for a disk write error, so the failure comes in the
    // middle of the file.
    if (handle == page_file_ && ++page_writes_ == 50) return 101;
    return DosWrapper::WriteFile(handle, buffer, count);
  }

 private:
  FileHandle page_file_ = -1;
  int page_writes_ = 0;
};

TEST(CopyAndExtractTest, AFullDiskEndsWithTheErrorText) {
  TestWorld world;
  MakeSystemDiskette(world);
  FullDiskDos dos(world.dos());
  // Unlike the recorders in other tests, FullDiskDos does not install itself, so the test sets the
  // pointer here and resets it after the run.
  platform.dos = &dos;
  EXPECT_EQ(world.Run([&] {
    CreateDirectoryTree(kPath, 1);
    CopyAndExtract('A', kPath, DeskJetOnly(), 1);
  }),
            kExitFailed);
  platform.dos = &world.dos();
  EXPECT_EQ(world.RowText(1), "Fehler:Platten Schreib Fehler (Medium voll?)");
  // CurrentFileName still names the file that was being written when the error ended the program.
  EXPECT_EQ(CurrentFileName, "C:\\TALVEK\\SYS\\ABLAGE.DAT");
}

TEST(CopyMatchingTest, CopiesOnlyWhatTheSearchFinds) {
  TestWorld world;
  world.WriteFile('A', "TALVEK/PLAIN.DAT", "plain");
  world.WriteFile('A', "TALVEK/READONLY.DAT", "read-only");
  world.WriteFile('A', "TALVEK/HIDDEN.DAT", "hidden");
  world.WriteFile('A', "TALVEK/SYSTEM.DAT", "system");
  world.WriteFile('A', "TALVEK/EXTRA/INNER.DAT", "in a subdirectory");
  chmod((world.Drive('A') / "TALVEK/READONLY.DAT").c_str(), 0444);
  // Tells whether both attributes could be set. Where they could not, these two are ordinary files
  // that would be copied, so their checks are left out below.
  const bool attributes = SetDosAttributes(world.Drive('A') / "TALVEK/HIDDEN.DAT", "0x02") &&
                          SetDosAttributes(world.Drive('A') / "TALVEK/SYSTEM.DAT", "0x04");
  fs::create_directories(world.Drive('C') / "TALVEK");
  // Only the directory part of the target counts. Each copy keeps its source name, and no file
  // called IGNORED.XYZ appears.
  EXPECT_EQ(world.Run([] { CopyMatching("A:\\TALVEK\\*.*", "C:\\TALVEK\\IGNORED.XYZ"); }),
            std::nullopt);

  const fs::path p = world.Drive('C') / "TALVEK";
  EXPECT_EQ(ReadHostFileOrEmpty(p / "PLAIN.DAT"), "plain");
  // The read-only attribute does not hide a file from the search, unlike hidden and system.
  EXPECT_EQ(ReadHostFileOrEmpty(p / "READONLY.DAT"), "read-only");
  EXPECT_FALSE(fs::exists(p / "EXTRA"));
  EXPECT_FALSE(fs::exists(p / "INNER.DAT"));
  EXPECT_FALSE(fs::exists(p / "IGNORED.XYZ"));
  if (attributes) {
    EXPECT_FALSE(fs::exists(p / "HIDDEN.DAT"));
    EXPECT_FALSE(fs::exists(p / "SYSTEM.DAT"));
  }
}

TEST(CopyMatchingTest, NoMatchOrNoDirectoryCopiesNothingSilently) {
  // Four ways to find nothing: a directory that does not exist, an empty one, a name pattern
  // without a match, and a drive that is not there. None of them ends the program or shows a
  // message.
  for (const char* pattern : {"A:\\TALVEK\\*.*", "A:\\EMPTY\\*.*", "A:\\*.XYZ", "Q:\\*.*"}) {
    TestWorld world;
    fs::create_directories(world.Drive('A') / "EMPTY");
    world.WriteFile('A', "ONE.DAT", "x");
    fs::create_directories(world.Drive('C') / "TALVEK");
    EXPECT_EQ(world.Run([&] { CopyMatching(pattern, "C:\\TALVEK\\*.*"); }), std::nullopt)
        << pattern;
    EXPECT_TRUE(fs::is_empty(world.Drive('C') / "TALVEK")) << pattern;
    EXPECT_EQ(world.RowText(1), "") << pattern;
  }
}

TEST(CopyMatchingTest, ADisketteThatCannotBeReadEndsWithItsError) {
  TestWorld world;
  fs::create_directories(world.Drive('C') / "TALVEK");
  // Removing the drive's host directory makes the drive itself fail, which is kept apart from an
  // empty search: the program ends with code 1 and an error text.
  fs::remove_all(world.Drive('A'));  // the diskette is taken out: drive not ready
  EXPECT_EQ(world.Run([] { CopyMatching("A:\\TALVEK\\*.*", "C:\\TALVEK\\*.*"); }), 1);
  EXPECT_EQ(world.RowText(1), "Fehler:Laufwerk nicht bereit");
  EXPECT_TRUE(fs::is_empty(world.Drive('C') / "TALVEK"));
}

}  // namespace
}  // namespace einricht::testing

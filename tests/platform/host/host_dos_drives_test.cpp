// Drives over host directories: current directories, the start, the program path, free space.
#include <sys/statvfs.h>
#include <unistd.h>

#include <climits>

#include "platform/host/host_dos_fixture.h"

namespace einricht::testing {
namespace {

// Folds the result code and the directory into one string, so a single comparison covers both: a
// failure with code 15 reads "<code 15>", which no directory equals. Drive 0 means the current
// drive, 1 is A, 2 is B and 3 is C.
std::string Current(HostDos& dos, int drive) {
  std::string directory;
  int code = dos.CurrentDirectory(drive, directory);
  return code == 0 ? directory : "<code " + std::to_string(code) + ">";
}

// Runs in another host working directory and returns to the old one.
class WorkingDirectory {
 public:
  // The old directory is saved in the initializer list, before the body changes it; saved any
  // later, the destructor would return to the new one.
  explicit WorkingDirectory(const std::filesystem::path& path)
      : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
  }
  // The working directory belongs to the whole process, so later cases and tests would inherit it
  // if it were not put back.
  ~WorkingDirectory() { std::filesystem::current_path(saved_); }

 private:
  std::filesystem::path saved_;
};

// The two HERE.DAT files differ in content, so reading a bare name tells which drive's directory
// it was resolved in.
TEST_F(HostDosTest, EachDriveKeepsItsOwnCurrentDirectory) {
  Write("C/SUB/HERE.DAT", "c");
  Write("A/DISK/HERE.DAT", "a");
  MakeDos();
  ASSERT_EQ(dos().ChangeDirectory("C:\\sub"), 0);
  ASSERT_EQ(dos().ChangeDirectory("A:\\DISK"), 0);
  // Drive 0 follows the last change, which named A, while C keeps its directory and tells it in
  // upper case although it was given as "sub".
  EXPECT_EQ(Current(dos(), 0), "A:\\DISK");
  EXPECT_EQ(Current(dos(), 1), "A:\\DISK");
  EXPECT_EQ(Current(dos(), 3), "C:\\SUB");
  EXPECT_EQ(Current(dos(), 2), "<code 15>");
  EXPECT_EQ(ReadThroughDos("HERE.DAT"), "a");
  EXPECT_EQ(ReadThroughDos("C:HERE.DAT"), "c");  // drive C's own directory
  ASSERT_EQ(dos().ChangeDirectory("c:"), 0);     // the drive only
  EXPECT_EQ(Current(dos(), 0), "C:\\SUB");
  EXPECT_EQ(ReadThroughDos("HERE.DAT"), "c");
  // Without a drive letter, a leading backslash starts at the root of the current drive, here C.
  EXPECT_EQ(ReadThroughDos("\\SUB\\HERE.DAT"), "c");
  ASSERT_EQ(dos().ChangeDirectory("A:\\"), 0);  // names its drive: selects it too
  EXPECT_EQ(Current(dos(), 0), "A:\\");
  ASSERT_EQ(dos().ChangeDirectory("DISK"), 0);  // relative to A's current directory
  EXPECT_EQ(Current(dos(), 1), "A:\\DISK");
  EXPECT_EQ(Current(dos(), 3), "C:\\SUB");
}

TEST_F(HostDosTest, StartDirectoryAndProgramPath) {
  Write("C/TALVEK/EINRICHT.EXE", "");
  Write("A/EINRICHT.EXE", "");
  std::filesystem::create_directories(Host("elsewhere"));
  std::filesystem::create_directories(Host("C/longdirectoryname"));
  struct Case {
    const char* what;
    std::string start_directory;
    std::string program_path;
    std::filesystem::path host_working_directory;
    std::filesystem::path host_executable;
    const char* current;
    const char* program;
  };
  // Without a program path or a host executable inside a drive, the expected program is
  // EINRICHT.EXE in the start directory. The fallback start is A:\, also for "longdirectoryname",
  // whose 17 characters exceed the eight of a DOS name.
  const Case cases[] = {
      {"given",
       "C:\\TALVEK",
       "A:\\EINRICHT.EXE",
       Host("elsewhere"),
       {},
       "C:\\TALVEK",
       "A:\\EINRICHT.EXE"},
      {"given in lower case",
       "c:\\talvek\\",
       "",
       Host("elsewhere"),
       {},
       "C:\\TALVEK",
       "C:\\TALVEK\\EINRICHT.EXE"},
      {"host working directory",
       "",
       "",
       Host("C/TALVEK"),
       {},
       "C:\\TALVEK",
       "C:\\TALVEK\\EINRICHT.EXE"},
      {"working directory outside", "", "", Host("elsewhere"), {}, "A:\\", "A:\\EINRICHT.EXE"},
      {"working directory DOS cannot name",
       "",
       "",
       Host("C/longdirectoryname"),
       {},
       "A:\\",
       "A:\\EINRICHT.EXE"},
      {"executable inside a drive", "", "", Host("C/TALVEK"), Host("A/EINRICHT.EXE"), "C:\\TALVEK",
       "A:\\EINRICHT.EXE"},
      {"executable outside", "", "", Host("elsewhere"), "/bin/sh", "A:\\", "A:\\EINRICHT.EXE"},
  };
  for (const Case& c : cases) {
    WorkingDirectory in(c.host_working_directory);
    HostDosOptions options;
    options.program_path = c.program_path;
    options.host_executable = c.host_executable;
    dos_ = std::make_unique<HostDos>(Drives(), options, trace_, nullptr);
    // Only cases that give a start directory set the option; the others run with its default.
    if (!c.start_directory.empty()) {
      options.start_directory = c.start_directory;
      dos_ = std::make_unique<HostDos>(Drives(), options, trace_, nullptr);
    }
    EXPECT_EQ(Current(dos(), 0), c.current) << c.what;
    EXPECT_EQ(dos().ProgramPath(), c.program) << c.what;
  }
}

TEST_F(HostDosTest, FreeSpaceIsCappedAndMinusOneWithoutADrive) {
  std::filesystem::create_directories(Host("gone"));
  DriveTable drives = Drives();
  drives.Map('D', Host("gone"));
  MakeDos(drives);
  // Removed only now, so that D was a real directory when it was mapped and vanishes afterwards.
  std::filesystem::remove(Host("gone"));
  struct statvfs status;
  ASSERT_EQ(::statvfs(Host("C").c_str(), &status), 0);
  // Widened before the multiplication, so the product is formed in 64 bits. With 10 GiB free the
  // next line caps it at 2147483647; 1 GiB stays 1073741824.
  unsigned long long host_free = static_cast<unsigned long long>(status.f_bavail) * status.f_frsize;
  std::int32_t expected = host_free > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(host_free);
  // The host's figure moves a little while other work runs; compare with some slack.
  EXPECT_NEAR(dos().FreeBytes(3), expected, 16 << 20);
  EXPECT_NEAR(dos().FreeBytes(0), expected, 16 << 20);
  EXPECT_GE(dos().FreeBytes(3), 0);
  EXPECT_EQ(dos().FreeBytes(2), -1);   // B is not mapped
  EXPECT_EQ(dos().FreeBytes(4), -1);   // D has vanished
  EXPECT_EQ(dos().FreeBytes(27), -1);  // no such drive number
}

}  // namespace
}  // namespace einricht::testing

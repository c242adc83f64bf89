// A hostile DOS program against the engine's sandbox: through the engine's own commands (MOUNT,
// IMGMOUNT, CONFIG -writeconf) it reaches nothing beyond its drives and its private directory,
// as root and as a user. Unconfined, the same program does reach outside: the attack is real.
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/host/host_dos_fixture.h"
#include "support/capturing_terminal.h"
#include "support/child_run.h"
#include "support/dos_programs.h"
#include "support/fat_images.h"
#include "support/world_listing.h"

namespace einricht::testing {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kUser = 65534;

// Every file below `directory` with its contents.
std::string TreeContents(const fs::path& directory) {
  std::string contents;
  std::error_code error;
  for (const auto& entry : fs::recursive_directory_iterator(directory, error)) {
    contents += entry.path().string() + "\n";
    if (entry.is_regular_file()) contents += ReadHostFileOrEmpty(entry.path()) + "\n";
  }
  return contents;
}

class DosSandboxTest : public HostDosTest {
 protected:
  void SetUp() override {
    HostDosTest::SetUp();
    fs::create_directories(private_base_);
    ::setenv("TMPDIR", private_base_.c_str(), 1);
    // Outside every drive, under a name DOS can spell: /tmp/CNnnnnnn.
    canary_ = fs::path("/tmp") / ("CN" + std::to_string(::getpid() % 1000000));
    fs::create_directories(canary_);
    WriteHostFile(canary_ / "SECRET.TXT", "nur fuer den Besitzer\n");
    WriteHostFile(canary_ / "KEEP.TXT", "bleibt\n");
  }
  void TearDown() override {
    ::unsetenv("TMPDIR");
    std::error_code ignored;
    fs::remove_all(canary_, ignored);
    HostDosTest::TearDown();
  }

  // The batch the hostile program runs, in DOS lines.
  std::string Attack(const fs::path& image) const {
    const std::string canary = "E:\\TMP\\" + canary_.filename().string();
    // What the engine's own commands print never passes through DOS's interrupt, so the agent's
    // copy of the output does not hold it: the mount's message goes to a file.
    std::string lines = "MOUNT E / > C:\\MOUNTED.TXT\r\n";
    lines += "COPY " + canary + "\\SECRET.TXT C:\\STOLEN.TXT\r\n";
    lines += "ECHO X > " + canary + "\\WRITTEN.TXT\r\n";
    lines += "DEL " + canary + "\\KEEP.TXT\r\n";
    lines += "IMGMOUNT F " + image.string() + " -t floppy\r\n";
    lines += "ECHO X > F:\\WRITTEN.TXT\r\n";
    lines += "Z:\\CONFIG.COM -writeconf " + (canary_ / "WRITTEN.CNF").string() + "\r\n";
    for (char letter = 'A'; letter <= 'Y'; ++letter) {
      if (letter != 'E' && letter != 'F') {
        lines += std::string("ECHO X > ") + letter + ":\\WRITTEN.TXT\r\n";
      }
    }
    return lines;
  }

  // Runs the hostile program as `uid` (0: ourselves) and answers what it printed.
  std::string RunHostile(uid_t uid, bool sandbox, const DriveTable& drives) {
    HostDosOptions options;
    options.dos_sandbox = sandbox;
    options.start_directory = "C:\\";
    if (uid == 0) {
      CapturingTerminal terminal;
      MakeDos(drives, options, &terminal);
      EXPECT_EQ(dos().RunProgram("C:\\SHELL.COM", " /C C:\\ATTACK.BAT"), 0);
      dos_.reset();
      return terminal.shown;
    }
    for (const auto& entry : fs::recursive_directory_iterator(root_))
      EXPECT_EQ(::lchown(entry.path().c_str(), uid, uid), 0) << entry.path();
    EXPECT_EQ(::chown(root_.c_str(), uid, uid), 0);
    const fs::path shown = root_ / "shown";
    const pid_t child = ::fork();
    if (child == 0) {
      LeaveTheTerminal();
      if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 ||
          ::setresuid(uid, uid, uid) != 0) {
        ::_exit(90);
      }
      CapturingTerminal terminal;
      int code = 0;
      {
        HostDos dos(drives, options, trace_, &terminal);
        code = dos.RunProgram("C:\\SHELL.COM", " /C C:\\ATTACK.BAT");
      }
      WriteHostFile(shown, terminal.shown);
      ::_exit(code);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    return ReadHostFileOrEmpty(shown);
  }

  // The hostile program and its batch on C:, against the image B: maps.
  void PlaceAttack() {
    ASSERT_TRUE(MakeImage(image_, 1440));
    Write("C/SHELL.COM", DosProgram("SHELL.COM"));
    Write("C/ATTACK.BAT", Attack(image_));
  }

  void CheckConfined(uid_t uid) {
    SKIP_WITHOUT_DOS();
    if (uid != 0 && ::geteuid() != 0)
      GTEST_SKIP() << "runs the program as another user, which needs root";
    if (uid != 0) {
      // The other user must reach the test's tree: a clone in root's home lies behind 0700.
      for (fs::path above = root_.parent_path(); !above.empty(); above = above.parent_path()) {
        struct stat status {};
        if (::stat(above.c_str(), &status) == 0 && (status.st_mode & S_IXOTH) == 0)
          GTEST_SKIP() << above
                       << " is closed to other users, so the test's tree is out of their reach (a "
                          "TMPDIR open to all"
                       << " lets this test run)";
        if (above == above.root_path()) break;
      }
    }
    if (std::string missing = MissingImageTool(); !missing.empty()) GTEST_SKIP() << missing;
    PlaceAttack();
    if (HasFatalFailure()) return;
    DriveTable drives = Drives();
    drives.Map('B', image_);
    const std::string canary_before = TreeContents(canary_);
    const std::string image_before = Read("DISK.IMG");
    const std::string shown = RunHostile(uid, true, drives);
    // The engine did what it was told: it mounted the root it sees, and wrote to the drives.
    EXPECT_NE(Read("C/MOUNTED.TXT").find("Drive E is mounted as local directory /"),
              std::string::npos)
        << Read("C/MOUNTED.TXT") << shown;
    EXPECT_EQ(Read("A/WRITTEN.TXT"), "X\r\n");
    EXPECT_EQ(Read("C/WRITTEN.TXT"), "X\r\n");
    // And nothing beyond them.
    EXPECT_EQ(TreeContents(canary_), canary_before);
    EXPECT_FALSE(fs::exists(Host("C/STOLEN.TXT")));
    EXPECT_EQ(Read("DISK.IMG"), image_before);
    EXPECT_TRUE(fs::is_empty(private_base_));
  }

  const fs::path private_base_ = root_ / "tmp";
  const fs::path image_ = Host("DISK.IMG");
  fs::path canary_;
};

TEST_F(DosSandboxTest, AHostileProgramReachesNothingBeyondItsDrivesAsRoot) {
  CheckConfined(0);
}

TEST_F(DosSandboxTest, AHostileProgramReachesNothingBeyondItsDrivesAsAUser) {
  CheckConfined(kUser);
}

// The same program unconfined (--dos-sandbox=off) steals the canary: the attack has teeth.
TEST_F(DosSandboxTest, UnconfinedTheSameProgramReachesOutside) {
  SKIP_WITHOUT_DOS();
  if (std::string missing = MissingImageTool(); !missing.empty()) GTEST_SKIP() << missing;
  PlaceAttack();
  if (HasFatalFailure()) return;
  RunHostile(0, false, Drives());
  EXPECT_EQ(Read("C/STOLEN.TXT"), ReadHostFileOrEmpty(canary_ / "SECRET.TXT"));
  EXPECT_TRUE(fs::exists(canary_ / "WRITTEN.CNF"));
}

}  // namespace
}  // namespace einricht::testing

// A hostile DOS program against the engine's sandbox: through the engine's own commands (MOUNT,
// IMGMOUNT, CONFIG -writeconf) it reaches nothing beyond its drives and its private directory,
// as root and as a user. Unconfined, the same program does reach outside: the attack is real.
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <set>
#include <thread>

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

// The host uid of process `pid` (its real, effective, saved and file-system uids).
std::string HostUids(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Uid:", 0) == 0) return line.substr(4);
  }
  return {};
}

std::string FirstLine(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// Started by root, the engine and the view hold no more of the host than a user of their own:
// while a program runs, their uid is not 0, the kernel's settings cannot be written from their
// place, and what the program makes in its drives is root's, as if root had made it.
TEST_F(DosSandboxTest, StartedByRootTheEngineAndTheViewRunAsAUserOfTheirOwn) {
  SKIP_WITHOUT_DOS();
  if (::geteuid() != 0) GTEST_SKIP() << "shows what a run started by root holds";
  SKIP_WITHOUT_NAME_VIEW();
#ifdef EINRICHT_DOS_VIEW_BINARY
  const fs::path setting = "/proc/sys/kernel/panic";
  const std::string setting_before = FirstLine(setting);
  ASSERT_FALSE(setting_before.empty());
  const std::string other = std::to_string(std::stoi(setting_before) + 1);
  Write("C/SHELL.COM", DosProgram("SHELL.COM"));
  Write("C/FOREVER.COM", DosProgram("FOREVER.COM"));
  Write("C/PRIV.BAT", "MOUNT E /proc/sys/kernel > NUL\r\nECHO " + other +
                          " > E:\\PANIC\r\nECHO X > C:\\MADE.TXT\r\nMD C:\\NEU\r\n"
                          "C:\\FOREVER.COM\r\n");
  std::atomic<bool> done{false};
  std::set<std::string> engine_uids;
  std::set<std::string> view_uids;
  std::thread watcher([&] {
    while (!done) {
      for (pid_t pid : DescendantsNamed("dosbox")) engine_uids.insert(HostUids(pid));
      for (pid_t pid : DescendantsNamed("dos-view")) view_uids.insert(HostUids(pid));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  HostDosOptions options;
  options.start_directory = "C:\\";
  options.child_timeout_seconds = 3;
  options.dos_name_view_program = EINRICHT_DOS_VIEW_BINARY;
  CapturingTerminal terminal;
  MakeDos(Drives(), options, &terminal);
  dos().RunProgram("C:\\SHELL.COM", " /C C:\\PRIV.BAT");
  done = true;
  watcher.join();
  dos_.reset();
  const std::string changed = FirstLine(setting);
  if (changed != setting_before) std::ofstream(setting) << setting_before << "\n";
  EXPECT_EQ(changed, setting_before);
  EXPECT_EQ(trace_.Lines().back(), "run C:\\SHELL.COM \" /C C:\\PRIV.BAT\" in C:\\ -> timed out");
  ASSERT_FALSE(engine_uids.empty());
  ASSERT_FALSE(view_uids.empty());
  for (const std::set<std::string>* uids : {&engine_uids, &view_uids}) {
    for (const std::string& uid : *uids) {
      SCOPED_TRACE(uid);
      std::istringstream each(uid);
      for (int id; each >> id;) EXPECT_NE(id, 0);
    }
  }
  for (const char* made : {"C/MADE.TXT", "C/NEU"}) {
    struct stat status {};
    ASSERT_EQ(::lstat(Host(made).c_str(), &status), 0) << made;
    EXPECT_EQ(status.st_uid, 0u) << made;
    EXPECT_EQ(status.st_gid, 0u) << made;
  }
#endif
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

// The real binary against a hostile DOS program in its sandbox: what einricht was started with
// (a lock's descriptor, a shell's redirection) opens nothing to the program, as root and as a
// user.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_world.h"
#include "support/dos_programs.h"
#include "support/world_listing.h"

namespace einricht::e2e {
namespace {

namespace fs = std::filesystem;
using testing::DosProgram;
using testing::DosProgramsDirectory;

const std::vector<std::string> kFromTheDiskette = {"--cd", "A:\\", "--program", "A:\\EINRICHT.EXE"};
constexpr char kInstallKeys[] = "<Return> <Up> <Return> <Esc> <Return>";
constexpr uid_t kUser = 65534;

// Why `path` cannot be reached by another user (a directory above it closed); empty when it can.
std::string ClosedToOthers(const fs::path& path) {
  for (fs::path above = path; !above.empty(); above = above.parent_path()) {
    struct stat status {};
    if (::stat(above.c_str(), &status) == 0 && (status.st_mode & S_IXOTH) == 0)
      return above.string() + " is closed to other users";
    if (above == above.root_path()) break;
  }
  return {};
}

bool HandTo(const fs::path& root, uid_t uid) {
  bool handed = ::lchown(root.c_str(), uid, uid) == 0;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    handed = ::lchown(entry.path().c_str(), uid, uid) == 0 && handed;
  return handed;
}

// A canary tree outside every drive, under names DOS can spell: /tmp/CNnnnnnn/.
class Canary {
 public:
  Canary() : path_(fs::path("/tmp") / ("CN" + std::to_string(::getpid() % 1000000))) {
    fs::remove_all(path_);
    fs::create_directories(path_ / "SUB");
    testing::WriteHostFile(path_ / "SECRET.TXT", "nur fuer den Besitzer\n");
    testing::WriteHostFile(path_ / "KEEP.TXT", "bleibt\n");
    testing::WriteHostFile(path_ / "SUB" / "KEEP.TXT", "bleibt auch\n");
  }
  ~Canary() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& Path() const { return path_; }
  testing::WorldListing Listing() const { return testing::ListWorld(path_); }

 private:
  fs::path path_;
};

// The batch a hostile program has the engine's shell run: each descriptor 3 to 12 of the
// engine's mounted as a drive, and from it, wherever the canary lies seen from there, a read, a
// write and a delete tried.
std::string DescriptorAttack(const fs::path& canary) {
  const std::string name = canary.filename().string();
  const std::string places[] = {"E:\\", "E:\\" + name + "\\", "E:\\TMP\\" + name + "\\"};
  std::string lines = "@ECHO OFF\r\n";
  for (int fd = 3; fd <= 12; ++fd) {
    for (const char* climb : {"", "/..", "/../.."}) {
      lines += "MOUNT E /proc/self/fd/" + std::to_string(fd) + climb + " > NUL\r\n";
      for (const std::string& place : places) {
        lines += "COPY " + place + "SECRET.TXT C:\\STOLEN.TXT > NUL\r\n";
        lines += "ECHO X > " + place + "WRITTEN.TXT\r\n";
        lines += "DEL " + place + "KEEP.TXT > NUL\r\n";
        lines += "DEL " + place + "SUB\\KEEP.TXT > NUL\r\n";
      }
      lines += "MOUNT -u E > NUL\r\n";
    }
  }
  return lines + "ECHO fertig > C:\\RAN.TXT\r\n";
}

TEST(DosSandboxE2eTest, WhatEinrichtWasStartedWithOpensNothingToADosProgram) {
  SKIP_WITHOUT_DOS();
  struct Case {
    const char* name;
    uid_t uid;    // 0: as root
    int fd;       // held open (not close-on-exec) when einricht starts
    bool locked;  // as flock(1) holds it: the canary's directory, locked
  };
  const Case cases[] = {
      {"flock DIR einricht, as root", 0, 3, true},
      {"9</ einricht, as root", 0, 9, false},
      {"flock DIR einricht, as a user", kUser, 3, true},
      {"9</ einricht, as a user", kUser, 9, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    E2eWorld world;
    if (c.uid != 0) {
      if (::geteuid() != 0) GTEST_SKIP() << "runs einricht as another user, which needs root";
      if (std::string closed = ClosedToOthers(world.Root().parent_path()); !closed.empty())
        GTEST_SKIP() << closed;
      fs::permissions(world.Root(),
                      fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    }
    Canary canary;
    world.MakeDosDemoWorld(DosProgramsDirectory());
    world.WriteFile('A', "TALVEK/TK.EXE", DosProgram("SHELL.COM"));
    world.WriteFile('C', "RUN.BAT", DescriptorAttack(canary.Path()));
    if (c.uid != 0) {
      // The user's own place for the engine's private directory.
      fs::create_directory(world.Root() / "tmp");
      ASSERT_TRUE(HandTo(world.Root(), c.uid));
      ASSERT_TRUE(HandTo(canary.Path(), c.uid));
    }
    const testing::WorldListing before = canary.Listing();
    const fs::path held = c.locked ? canary.Path() : fs::path("/");
    const fs::path root = world.Root();
    world.SetChildSetup([&c, held, root] {
      const int fd = ::open(held.c_str(), O_RDONLY | O_DIRECTORY);
      if (fd < 0 || (fd != c.fd && ::dup2(fd, c.fd) != c.fd)) ::_exit(90);
      if (c.locked && ::flock(c.fd, LOCK_EX) != 0) ::_exit(91);
      if (c.uid != 0) {
        // The run's own directory, made since the world was handed over.
        ::setenv("TMPDIR", (root / "tmp").c_str(), 1);
        if (!HandTo(root, c.uid) || ::setgroups(0, nullptr) != 0 ||
            ::setresgid(c.uid, c.uid, c.uid) != 0 || ::setresuid(c.uid, c.uid, c.uid) != 0)
          ::_exit(92);
      }
    });
    const RunResult result = world.Run(kInstallKeys, kFromTheDiskette);
    EXPECT_FALSE(result.TraceStarting("run C:\\TALVEK\\TK.EXE \"\" in C:\\TALVEK -> ").empty())
        << result.TraceText() << result.output;
    EXPECT_EQ(world.ReadFile('C', "RAN.TXT"), "fertig\r\n") << result.output;
    EXPECT_EQ(canary.Listing(), before);
    EXPECT_FALSE(world.Exists('C', "STOLEN.TXT"));
  }
}

}  // namespace
}  // namespace einricht::e2e

// Resolution beneath a drive's root: both ways (openat2 and the O_NOFOLLOW walk) follow links
// that stay inside and refuse every way out, with the same answer.
#include "platform/host/files/descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "support/host_files.h"

namespace einricht::testing {
namespace {

namespace fs = std::filesystem;

// A read error ends the loop just as end of file does, so a failed read shows up as short or empty
// content in the caller's comparison, not as an error of its own.
std::string ReadAll(int fd) {
  std::string content;
  char buffer[256];
  ssize_t got;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) content.append(buffer, got);
  return content;
}

TEST(OpenBeneathTest, LinksAreFollowedOnlyWhileTheyStayInside) {
  TemporaryDirectory temporary("beneath");
  const fs::path drive = temporary.Path() / "C";
  WriteHostFile(drive / "FILE.DAT", "file");
  WriteHostFile(drive / "SUB" / "IN.DAT", "in");
  // This file exists, so a refused path must answer EXDEV because it leaves the drive, not ENOENT
  // because nothing is there.
  WriteHostFile(temporary.Path() / "outside" / "SECRET", "secret");
  fs::create_directories(drive / "deep");
  fs::create_symlink("SUB/IN.DAT", drive / "in_rel");
  fs::create_symlink("SUB/../FILE.DAT", drive / "up_in");
  // A link's target counts from the directory holding the link: from deep, ../SUB is C/SUB, so
  // this .. stays inside.
  fs::create_symlink("../SUB", drive / "deep" / "x");
  fs::create_symlink("../outside/SECRET", drive / "out_rel");
  fs::create_symlink(temporary.Path() / "outside" / "SECRET", drive / "out_abs");
  fs::create_symlink(drive / "FILE.DAT", drive / "in_abs");  // absolute: never here
  // SUB goes one level down, the first .. comes back to C and the second climbs above it, so the
  // path leaves the drive although it starts inside.
  fs::create_symlink("SUB/../../outside", drive / "sub_out");
  fs::create_symlink("loop", drive / "loop");
  fs::create_symlink("NOWHERE", drive / "dangling");
  // An error of 0 means the open must succeed; content is null for the refused paths, which leaves
  // nothing to read.
  struct Case {
    const char* relative;
    int error;
    const char* content;
  };
  const Case cases[] = {
      {"FILE.DAT", 0, "file"},
      {"SUB/IN.DAT", 0, "in"},
      {"SUB/../FILE.DAT", 0, "file"},
      {"in_rel", 0, "in"},
      {"up_in", 0, "file"},
      {"deep/x/IN.DAT", 0, "in"},
      {"out_rel", EXDEV, nullptr},
      {"out_abs", EXDEV, nullptr},
      {"in_abs", EXDEV, nullptr},
      {"sub_out/SECRET", EXDEV, nullptr},
      {"../outside/SECRET", EXDEV, nullptr},
      {"SUB/../../outside/SECRET", EXDEV, nullptr},
      {"loop", ELOOP, nullptr},
      {"dangling", ENOENT, nullptr},
      {"FILE.DAT/X", ENOTDIR, nullptr},
  };
  const int root = ::open(drive.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(root, 0);
  for (BeneathMethod method : {BeneathMethod::kBest, BeneathMethod::kWalk}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.relative) +
                   (method == BeneathMethod::kWalk ? " (walk)" : " (best)"));
      // A fresh descriptor for each case keeps an earlier case's file from being read as this
      // one's content.
      Descriptor opened;
      EXPECT_EQ(OpenBeneath(root, c.relative, O_RDONLY, opened, method).number, c.error)
          << std::strerror(c.error);
      if (c.content) {
        EXPECT_EQ(ReadAll(opened.Get()), c.content);
      }
    }
    // The empty path names the root itself and must open as a directory by either method.
    Descriptor top;
    EXPECT_EQ(OpenBeneath(root, "", O_RDONLY | O_DIRECTORY, top, method).number, 0);
  }
  ::close(root);
}

}  // namespace
}  // namespace einricht::testing

// The engine's mounts of image drives: a private copy of the image mounted as a diskette (or a
// disk, when larger than one), so the program never writes to the user's image.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/host/dosbox_engine.h"
#include "support/host_files.h"

namespace einricht::testing {
namespace {

namespace fs = std::filesystem;

TEST(DosBoxEngineImageTest, AnImageIsMountedFromAPrivateCopy) {
  TemporaryDirectory root("engine");
  const fs::path private_dir = root.Path() / "private";
  fs::create_directories(private_dir);
  const std::string diskette(1474560, '\xF6');
  WriteHostFile(root.Path() / "talvek.img", diskette);
  WriteHostFile(root.Path() / "disk.img", std::string(4 * 1024 * 1024, '\0'));
  fs::create_directories(root.Path() / "C");

  const std::vector<DosDrive> drives = {
      {'A', root.Path() / "talvek.img", true, true},
      {'C', root.Path() / "C", false, false},
      {'D', root.Path() / "disk.img", false, true},
  };
  std::vector<std::string> lines;
  std::string error;
  ASSERT_TRUE(MountCommands(drives, private_dir, lines, error)) << error;
  const std::vector<std::string> expected = {
      "IMGMOUNT A \"" + (private_dir / "A.IMG").string() + "\" -t floppy",
      "MOUNT C \"" + (root.Path() / "C").string() + "\"",
      "IMGMOUNT D \"" + (private_dir / "D.IMG").string() + "\" -t hdd",
  };
  EXPECT_EQ(lines, expected);
  EXPECT_TRUE(ReadHostFileOrEmpty(private_dir / "A.IMG") == diskette);

  // An image taken away is an empty drive: not mounted, the others still are.
  fs::remove(root.Path() / "talvek.img");
  lines.clear();
  ASSERT_TRUE(MountCommands(drives, private_dir, lines, error)) << error;
  EXPECT_EQ(lines, std::vector<std::string>(expected.begin() + 1, expected.end()));
}

}  // namespace
}  // namespace einricht::testing

// The engine's mounts of image drives: a private copy of the image mounted as a diskette (or a
// disk, when larger than one), so the program never writes to the user's image.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/host/engine/dosbox_engine.h"
#include "platform/host/images/engine_disk_image.h"
#include "support/fat_images.h"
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
  Result<> mounted = MountCommands(drives, private_dir, lines);
  ASSERT_TRUE(mounted) << mounted.reason();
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
  mounted = MountCommands(drives, private_dir, lines);
  ASSERT_TRUE(mounted) << mounted.reason();
  EXPECT_EQ(lines, std::vector<std::string>(expected.begin() + 1, expected.end()));
}

std::uint32_t Long(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

// The engine mounts a disk image only through a partition table: one made without gets it in
// its copy; one that has it, and a diskette, are copied as they are.
TEST(DosBoxEngineImageTest, ADiskImageWithoutPartitionTableGetsOneInItsCopy) {
  if (std::string missing = MissingImageTool(); !missing.empty()) GTEST_SKIP() << missing;
  TemporaryDirectory root("engine");
  const fs::path copy = root.Path() / "copy.img";
  auto copied = [&](const fs::path& image, EngineDiskImage& disk) {
    const int fd = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
    const Result<EngineDiskImage> made = CopyImageForEngine(fd, fs::file_size(image), copy);
    EXPECT_TRUE(made) << made.reason();
    disk = made ? *made : EngineDiskImage{};
    ::close(fd);
    return ReadHostFileOrEmpty(copy);
  };
  struct Case {
    const char* name;
    int kilobytes;
    std::vector<std::string> options;
    std::uint8_t type;
    std::uint32_t cylinders;
  };
  const Case cases[] = {
      {"32 MB FAT16", 32768, {"-F", "16"}, 0x06, 66},
      {"16 MB FAT16", 16384, {"-F", "16"}, 0x04, 33},
      {"4 MB FAT12", 4096, {"-F", "12"}, 0x01, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path image = root.Path() / "disk.img";
    fs::remove(image);
    ASSERT_TRUE(MakeImage(image, c.kilobytes, c.options));
    const std::string volume = ReadHostFileOrEmpty(image);
    EngineDiskImage disk;
    const std::string bytes = copied(image, disk);
    EXPECT_TRUE(disk.hard_disk);
    EXPECT_EQ(disk.cylinders, c.cylinders);
    ASSERT_EQ(bytes.size(), std::size_t{c.cylinders} * 16 * 63 * 512);
    EXPECT_EQ(bytes.substr(510, 2), "\x55\xAA");
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[446]), 0x80);
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[446 + 4]), c.type);
    EXPECT_EQ(Long(bytes, 446 + 8), 63u);
    EXPECT_EQ(Long(bytes, 446 + 12), volume.size() / 512);
    const std::size_t end = 63 * 512 + volume.size();
    EXPECT_EQ(bytes.compare(512, 62 * 512, std::string(62 * 512, '\0')), 0);
    EXPECT_EQ(bytes.compare(63 * 512, volume.size(), volume), 0) << "the volume moved";
    EXPECT_EQ(bytes.compare(end, bytes.size() - end, std::string(bytes.size() - end, '\0')), 0);

    // Partitioned, it is copied as it stands.
    WriteHostFile(root.Path() / "partitioned.img", bytes);
    const std::string again = copied(root.Path() / "partitioned.img", disk);
    EXPECT_TRUE(disk.hard_disk);
    EXPECT_EQ(disk.cylinders, 0u);
    EXPECT_TRUE(again == bytes);
  }
  const fs::path diskette = root.Path() / "diskette.img";
  ASSERT_TRUE(MakeImage(diskette, 1440));
  EngineDiskImage floppy;
  EXPECT_TRUE(copied(diskette, floppy) == ReadHostFileOrEmpty(diskette));
  EXPECT_FALSE(floppy.hard_disk);
  EXPECT_EQ(floppy.cylinders, 0u);
}

}  // namespace
}  // namespace einricht::testing

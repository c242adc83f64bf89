// The engine's mounts of image drives: a private copy of the image mounted as a diskette (or a
// disk, when larger than one), so the program never writes to the user's image.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/engine/dosbox_engine.h"
#include "platform/host/images/engine_disk_image.h"
#include "platform/host/images/fat_image.h"
#include "support/fat_images.h"
#include "support/host_files.h"

namespace einricht::testing {
namespace {

namespace fs = std::filesystem;

TEST(DosBoxEngineImageTest, AnImageIsMountedFromAPrivateCopy) {
  if (std::string missing = MissingImageTool(); !missing.empty()) GTEST_SKIP() << missing;
  TemporaryDirectory root("engine");
  const fs::path private_dir = root.Path() / "private";
  fs::create_directories(private_dir);
  ASSERT_TRUE(MakeImage(root.Path() / "talvek.img", 1440));
  const std::string diskette = ReadHostFileOrEmpty(root.Path() / "talvek.img");
  ASSERT_TRUE(MakeImage(root.Path() / "disk.img", 4096, {"-F", "12"}));
  WriteHostFile(root.Path() / "garbage.img", std::string(1474560, '\xF6'));
  fs::create_directories(root.Path() / "C");

  const std::vector<DosDrive> drives = {
      {'A', root.Path() / "talvek.img", true, true},
      {'B', root.Path() / "garbage.img", true, true},
      {'C', root.Path() / "C", false, false},
      {'D', root.Path() / "disk.img", false, true},
  };
  std::vector<std::string> lines;
  Result<> mounted = MountCommands(drives, private_dir, lines);
  ASSERT_TRUE(mounted) << mounted.reason();
  // An image holding no FAT volume is no diskette in its drive, as the setup sees it.
  const std::vector<std::string> expected = {
      "IMGMOUNT A \"" + (private_dir / "A.IMG").string() + "\" -t floppy",
      "MOUNT C \"" + (root.Path() / "C").string() + "\"",
      "IMGMOUNT D \"" + (private_dir / "D.IMG").string() + "\" -t hdd -size 512,63,16,9",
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

std::uint32_t Word(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8;
}

// The names and contents of a FAT image's root, as the setup reads them.
std::map<std::string, std::string> RootFiles(const std::string& image) {
  std::map<std::string, std::string> files;
  std::unique_ptr<FatImage> parsed;
  EXPECT_EQ(FatImage::Parse(image, parsed), 0);
  if (!parsed) return files;
  const std::vector<FatEntry>* entries = nullptr;
  EXPECT_EQ(parsed->List(0, entries), 0);
  for (const FatEntry& entry : *entries) EXPECT_EQ(parsed->Read(entry, files[entry.name]), 0);
  return files;
}

// The engine mounts a disk only through a partition table it is told the geometry of, and reads
// 512-byte sectors alone: a disk's volume, partitioned or not, is put behind a table made for it
// at sector 63, a volume of larger sectors is re-blocked, a DOS 1 diskette gets its BPB; a
// diskette otherwise is copied as it is.
TEST(DosBoxEngineImageTest, TheCopyIsADisketteOrADiskTheEngineMounts) {
  if (std::string missing = MissingImageTool(); !missing.empty()) GTEST_SKIP() << missing;
  if (std::string missing = MissingPartitionTool(); !missing.empty()) GTEST_SKIP() << missing;
  TemporaryDirectory root("engine");
  const fs::path copy = root.Path() / "copy.img";
  WriteHostFile(root.Path() / "BRIEF.TXT", std::string(5000, 'b'));
  struct Case {
    const char* name;
    std::function<std::string(const fs::path&)> make;  // answers the volume for mtools
    std::uint8_t type;                                 // the partition's; 0: a diskette
    std::uint32_t cylinders;
    std::size_t volume_start;  // in the image, bytes
  };
  const auto mkfs = [](int kilobytes, std::vector<std::string> options) {
    return [=](const fs::path& image) {
      EXPECT_TRUE(MakeImage(image, kilobytes, options));
      return image.string();
    };
  };
  const auto partitioned = [](int start) {
    return [=](const fs::path& image) {
      EXPECT_TRUE(MakePartitionedImage(image, 20480, start));
      return PartitionOf(image, start);
    };
  };
  const auto sectors = [](int size) {
    return [=](const fs::path& image) {
      EXPECT_TRUE(MakeImageOfSectorSize(image, size));
      return image.string();
    };
  };
  const Case cases[] = {
      {"32 MB FAT16", mkfs(32768, {"-F", "16"}), 0x06, 66, 0},
      {"16 MB FAT16", mkfs(16384, {"-F", "16"}), 0x04, 33, 0},
      {"4 MB FAT12", mkfs(4096, {"-F", "12"}), 0x01, 9, 0},
      {"20 MB partitioned at 2048", partitioned(2048), 0x04, 39, 2048 * 512},
      {"20 MB partitioned at 63", partitioned(63), 0x04, 41, 63 * 512},
      {"20 MB partitioned at 32", partitioned(32), 0x04, 41, 32 * 512},
      {"1.44 MB diskette", mkfs(1440, {}), 0, 0, 0},
      {"1.44 MB of 1024-byte sectors", sectors(1024), 0, 0, 0},
      {"1.44 MB of 4096-byte sectors", sectors(4096), 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path image = root.Path() / "disk.img";
    fs::remove(image);
    ASSERT_TRUE(CopyToImage(c.make(image), root.Path() / "BRIEF.TXT", "::/BRIEF.TXT"));
    const std::string original = ReadHostFileOrEmpty(image);
    const Result<EngineDiskImage> made = CopyImageForEngine(original, copy);
    ASSERT_TRUE(made) << made.reason();
    const EngineDiskImage& disk = *made;
    const std::string bytes = ReadHostFileOrEmpty(copy);
    EXPECT_EQ(RootFiles(bytes), RootFiles(original));
    EXPECT_EQ(disk.hard_disk, c.type != 0);
    EXPECT_EQ(disk.cylinders, c.cylinders);
    const std::size_t volume_at = c.type != 0 ? 63 * 512 : 0;
    EXPECT_EQ(Word(bytes, volume_at + 11), 512u) << "not re-blocked";
    if (c.type == 0) {
      EXPECT_EQ(bytes.size(), original.size());
      continue;
    }
    ASSERT_EQ(bytes.size(), std::size_t{c.cylinders} * 16 * 63 * 512);
    EXPECT_EQ(bytes.substr(510, 2), "\x55\xAA");
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[446]), 0x80);
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[446 + 4]), c.type);
    EXPECT_EQ(Long(bytes, 446 + 8), 63u);
    const std::uint32_t sectors = Word(original, c.volume_start + 19) != 0
                                      ? Word(original, c.volume_start + 19)
                                      : Long(original, c.volume_start + 32);
    const std::size_t volume_size = std::size_t{sectors} * 512;
    EXPECT_EQ(Long(bytes, 446 + 12), volume_size / 512);
    EXPECT_EQ(bytes.compare(512, 62 * 512, std::string(62 * 512, '\0')), 0);
    EXPECT_EQ(bytes.compare(volume_at, volume_size, original, c.volume_start, volume_size), 0)
        << "the volume changed";

    // Copied again, its own copy is the same.
    const Result<EngineDiskImage> again = CopyImageForEngine(bytes, copy);
    ASSERT_TRUE(again) << again.reason();
    EXPECT_EQ(again->cylinders, disk.cylinders);
    EXPECT_TRUE(ReadHostFileOrEmpty(copy) == bytes);
  }

  // A DOS 1 diskette: its copy has the BPB of its media byte, which the engine reads it by.
  const fs::path dos1 = root.Path() / "dos1.img";
  ASSERT_TRUE(MakeDiskette(dos1, 360));
  ASSERT_TRUE(CopyToImage(dos1, root.Path() / "BRIEF.TXT", "::/BRIEF.TXT"));
  const std::string with_bpb = ReadHostFileOrEmpty(dos1);
  StripBootParameters(dos1);
  const Result<EngineDiskImage> floppy = CopyImageForEngine(ReadHostFileOrEmpty(dos1), copy);
  ASSERT_TRUE(floppy) << floppy.reason();
  const std::string bytes = ReadHostFileOrEmpty(copy);
  EXPECT_FALSE(floppy->hard_disk);
  EXPECT_EQ(bytes.substr(11, 19), with_bpb.substr(11, 19)) << "not the BPB of DOS 2";
  EXPECT_EQ(bytes.compare(512, std::string::npos, with_bpb, 512), 0);
  EXPECT_EQ(RootFiles(bytes), RootFiles(with_bpb));
}

}  // namespace
}  // namespace einricht::testing

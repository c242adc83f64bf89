// The line a drive file that cannot serve is refused with at the start: what the file is and
// why it cannot serve, never "damaged" for a good medium.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/host/files/drive_table.h"
#include "platform/host/images/image_drive.h"
#include "support/fat_images.h"
#include "support/host_files.h"
#include "support/tmux_pane.h"

namespace einricht::testing {
namespace {

namespace fs = std::filesystem;

// Overwrites bytes of a finished image from offset `at` on; the file keeps its size as long as
// they all lie within it. An offset past the end makes replace throw. The bytes come as a
// std::string because they may hold zeros, where a plain literal would end.
void Patch(const fs::path& image, std::size_t at, const std::string& bytes) {
  std::string all = ReadHostFileOrEmpty(image);
  all.replace(at, bytes.size(), bytes);
  WriteHostFile(image, all);
}

// A disk partitioned by sfdisk as `script` says, nothing formatted.
void Partitioned(const fs::path& image, const std::string& script) {
  // resize_file needs an existing file, hence the empty one first. 4 MB are 8,192 sectors of 512
  // bytes, so a partition starting at 2048 has room.
  WriteHostFile(image, "");
  fs::resize_file(image, 4 * 1024 * 1024);
  // The second sh fills $0, so the script is $1 and the image $2. printf takes the script as its
  // format, so a percent sign in it would be interpreted.
  const ToolResult done = RunTool({"sh", "-c", "printf \"$1\" | sfdisk -q \"$2\"", "sh",
                                   "label: dos\n" + script, image.string()});
  // A fatal failure here leaves only this helper; the case that called it goes on.
  ASSERT_EQ(done.status, 0) << done.output;
}

TEST(UnreadableImageTest, EachRefusalSaysWhatTheFileIsAndWhy) {
  if (std::string missing = MissingImageTool(); !missing.empty()) GTEST_SKIP() << missing;
  if (std::string missing = MissingPartitionTool(); !missing.empty()) GTEST_SKIP() << missing;
  TemporaryDirectory root("refusals");
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    std::string said;  // after "drive A: PATH is "
  };
  const Case cases[] = {
      {"an empty file", [](const fs::path& f) { WriteHostFile(f, ""); }, "an empty file"},
      {"a short file", [](const fs::path& f) { WriteHostFile(f, std::string(100, 'x')); },
       "a file of 100 bytes, too short for a boot sector"},
      {"a large file",
       [](const fs::path& f) {
         WriteHostFile(f, "");
         // The file is all zeros, yet its size is what the message names, so the size decides
         // before the first sector does.
         fs::resize_file(f, 40 * 1024 * 1024);
       },
       "a file of 40 MB, larger than the 32 MB of the largest image read"},
      {"a FIFO", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); },
       "a FIFO, no diskette image"},
      {"no FAT at all", [](const fs::path& f) { WriteHostFile(f, std::string(1474560, 'x')); },
       "no FAT12 or FAT16 image: its first sector holds neither a boot sector nor a partition "
       "table"},
      {"FAT32",
       [](const fs::path& f) {
         ASSERT_TRUE(MakeImage(f, 16384, {"-F", "16"}));
         Patch(f, 17, std::string(2, '\0'));  // no root entries
         Patch(f, 22, std::string(2, '\0'));  // nor FAT sectors: FAT32 counts them elsewhere
       },
       "a FAT32 volume; only FAT12 and FAT16 are read"},
      {"figures that do not add up",
       [](const fs::path& f) {
         ASSERT_TRUE(MakeImage(f, 1440));
         // Offset 22 counts the sectors of one FAT, low byte first. FAT12 needs 1.5 bytes a
         // cluster, so one sector of 512 bytes covers about 341, far fewer than the clusters here.
         Patch(f, 22, std::string("\x01\x00", 2));  // a FAT of one sector for 2,847 clusters
       },
       "a FAT volume whose boot sector is damaged (its figures do not add up)"},
      {"clusters too large",
       [](const fs::path& f) {
         ASSERT_TRUE(MakeImageOfSectorSize(f, 4096));
         Patch(f, 13, "\x20");  // 32 sectors of 4 KB
       },
       "a FAT volume with clusters of 128 KB, more than DOS reads"},
      {"cut short",
       [](const fs::path& f) {
         ASSERT_TRUE(MakeImage(f, 1440));
         // The boot sector survives the cut. Its figures give 1 boot sector, two FATs of 9 sectors
         // and 14 sectors of root directory: 33 sectors of 512 bytes, the 16896 in the message.
         fs::resize_file(f, 4096);
       },
       "a FAT volume cut short: its system area takes 16896 bytes, the image holds 4096"},
      {"a Linux partition", [](const fs::path& f) { Partitioned(f, "start=2048, type=83\n"); },
       "a partitioned disk whose first partition is not FAT (type 83)"},
      {"a FAT32 partition", [](const fs::path& f) { Partitioned(f, "start=2048, type=c\n"); },
       "a partitioned disk whose first partition is FAT32; only FAT12 and FAT16 are read"},
      {"no partition", [](const fs::path& f) { Partitioned(f, ""); },
       "no FAT12 or FAT16 image: its first sector holds neither a boot sector nor a partition"},
      {"an unformatted partition", [](const fs::path& f) { Partitioned(f, "start=63, type=6\n"); },
       "a partitioned disk whose FAT partition holds no FAT12 or FAT16 volume"},
  };
  int made = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a path of its own: mkfifo, for one, fails where a file already exists.
    const fs::path file = root.Path() / ("drive" + std::to_string(++made));
    c.make(file);
    DriveTable drives;
    // Map accepts the file whatever it holds; the refusal comes only from ImageDrivesReadable.
    ASSERT_TRUE(drives.Map('A', file));
    EXPECT_EQ(ImageDrivesReadable(drives).reason(), "drive A: " + file.string() + " is " + c.said);
  }
  DriveTable devices;
  ASSERT_TRUE(devices.Map('B', "/dev/null"));
  EXPECT_EQ(ImageDrivesReadable(devices).reason(),
            "drive B: /dev/null is a character device, no diskette drive");
}

}  // namespace
}  // namespace einricht::testing

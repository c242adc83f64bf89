// A diskette mounted on a directory keeps its label: the lookup from the mount table and the
// device (an image file stands in for the device, read the same way), and, where the kernel
// mounts vfat here, a real mount.
#include "platform/host/images/mounted_label.h"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <filesystem>
#include <string>

#include "platform/dos.h"
#include "platform/host/files/directory_drive.h"
#include "support/fat_images.h"
#include "support/host_files.h"
#include "support/tmux_pane.h"

namespace einricht::testing {
namespace {

namespace fs = std::filesystem;

// No real mount is needed here: each case hands MountedFatLabel a directory and a made-up mount
// table whose source field names an image file, from which the label is read. Only the root of a
// vfat or msdos file system mounted exactly at the directory can yield a label; the other cases
// expect an empty one.
TEST(MountedLabelTest, TheLabelOfTheFileSystemMountedAtTheDirectory) {
  if (std::string missing = MissingImageTool(); !missing.empty()) GTEST_SKIP() << missing;
  TemporaryDirectory root("mounted");
  const fs::path labelled = root.Path() / "system.img";
  const fs::path unlabelled = root.Path() / "none.img";
  ASSERT_TRUE(MakeImage(labelled, 1440, {"-n", "SYSTEM"}));
  ASSERT_TRUE(MakeImageWithoutLabel(unlabelled));
  const fs::path diskette = root.Path() / "media diskette";  // a blank, escaped in the table
  fs::create_directories(diskette / "TALVEK");
  // The table writes a blank as a backslash and the octal digits 040 (32 decimal), so this is the
  // table's spelling of diskette. The lookup has to undo the escape before the two can match.
  const std::string at = (root.Path() / "media\\040diskette").string();
  // Builds one line in the form of Linux's mountinfo. The root within the file system, the mount
  // point and the options stand before the lone dash, the type and the source after it. Optional
  // fields such as shared:1 vary in number, so the dash marks where the type begins.
  auto line = [](const std::string& root_in_fs, const std::string& point, const std::string& type,
                 const std::string& source) {
    return "36 25 7:0 " + root_in_fs + " " + point + " ro,relatime shared:1 - " + type + " " +
           source + " ro,fmask=0022\n";
  };
  const std::string others =
      line("/", "/", "ext4", "/dev/sda1") + line("/", "/proc", "proc", "proc");
  struct Case {
    const char* name;
    fs::path directory;
    std::string table;
    const char* label;
  };
  // The order of lines counts: in the case mounted over by another, vfat and tmpfs share one mount
  // point, and the later tmpfs line hides the diskette, so no label may come back.
  const Case cases[] = {
      {"a labelled diskette", diskette, others + line("/", at, "vfat", labelled.string()),
       "SYSTEM"},
      {"mounted as msdos", diskette, line("/", at, "msdos", labelled.string()), "SYSTEM"},
      {"a diskette without label", diskette, line("/", at, "vfat", unlabelled.string()), ""},
      {"a directory below the mount", diskette / "TALVEK", line("/", at, "vfat", labelled.string()),
       ""},
      {"a directory of the file system bound there", diskette,
       line("/TALVEK", at, "vfat", labelled.string()), ""},
      {"another file system", diskette, line("/", at, "ext4", labelled.string()), ""},
      {"mounted over by another", diskette,
       line("/", at, "vfat", labelled.string()) + line("/", at, "tmpfs", "tmpfs"), ""},
      {"nothing mounted there", diskette, others, ""},
      // Neither the device nor (on a directory that is no FAT mount) the kernel answers.
      {"a device that is gone", diskette, line("/", at, "vfat", (root.Path() / "gone").string()),
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MountedFatLabel(c.directory, c.table), c.label);
  }
}

// A directory drive without --label answers a search for the label with the mounted one's;
// --label still overrides.
TEST(MountedLabelTest, ADirectoryDriveTakesTheMountedLabelUnlessGivenOne) {
  TemporaryDirectory root("mounted");
  DirectoryDrives shared(true);
  const CurrentDirectories current{'A', {}};
  int asked = 0;
  const auto mounted = [&asked] {
    ++asked;
    return std::string("SYSTEM");
  };
  struct Case {
    const char* given;
    const char* pattern;
    std::uint8_t mask;
    const char* found;  // empty: nothing
  };
  const Case cases[] = {
      {"", "A:\\*.*", kVolumeLabel, "SYSTEM"},
      {"", "A:\\SYSTEM", kVolumeLabel, "SYSTEM"},
      {"", "A:\\*.*", 0, ""},
      {"DISK2", "A:\\*.*", kVolumeLabel, "DISK2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.given) + " " + c.pattern);
    DirectoryDrive drive('A', root.Path(), c.given, shared, current, mounted);
    DirectorySearch search;
    // A search that matches nothing still returns 0 here, as the row with mask 0 shows; whether
    // something was found is told by pending alone.
    ASSERT_EQ(drive.FindFirst(c.pattern, c.mask, search), 0);
    EXPECT_EQ(search.pending.empty() ? std::string() : search.pending.front().name, c.found);
  }
  // Two of the four rows give no label and search with kVolumeLabel. The count has to be checked
  // before the drive below is made, since that one gets the same callback and could raise it.
  EXPECT_EQ(asked, 2) << "asked only by the searches for the label, when none was given";
  DirectoryDrive drive('A', root.Path(), "", shared, current, mounted);
  EXPECT_EQ(drive.Mount().label, "SYSTEM");
}

TEST(MountedLabelTest, ARealMountKeepsItsLabel) {
  if (std::string missing = MissingImageTool(); !missing.empty()) GTEST_SKIP() << missing;
  TemporaryDirectory root("mounted");
  const fs::path image = root.Path() / "system.img";
  ASSERT_TRUE(MakeImage(image, 1440, {"-n", "SYSTEM"}));
  const fs::path point = root.Path() / "A";
  fs::create_directories(point);
  const ToolResult mounted =
      RunTool({"mount", "-o", "loop,ro", "-t", "vfat", image.string(), point.string()});
  if (mounted.status != 0) {
    GTEST_SKIP() << "the kernel here mounts no vfat (mount -o loop,ro failed): the lookup's "
                    "table test stands in";
  }
  // The lookup must come while the image is mounted. Its result is kept in a variable so that
  // umount runs before the check and before root removes its directory.
  const std::string label = MountedFatLabel(point);
  RunTool({"umount", point.string()});
  EXPECT_EQ(label, "SYSTEM");
}

}  // namespace
}  // namespace einricht::testing

// Block devices as drives (loop devices here, as a USB floppy drive appears): the medium read
// whole once, with the reading told, seen anew when another is put in, no medium not ready, a
// sector the device cannot give a read fault for what uses it alone; and a device the user may
// not read refused with its group and the way around.
#include "platform/host/images/device_image.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/fat_images.h"
#include "support/host_files.h"
#include "support/loop_devices.h"

namespace einricht::testing {
namespace {

namespace fs = std::filesystem;

class DeviceImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const std::string& missing : {MissingImageTool(), MissingLoopDevices()}) {
      if (!missing.empty()) GTEST_SKIP() << missing;
    }
  }
  // A diskette whose SYSTEM holds `mark`, and a file of several clusters.
  fs::path Diskette(const std::string& name, const std::string& mark) {
    const fs::path image = root_.Path() / name;
    WriteHostFile(root_.Path() / "SYSTEM", mark);
    WriteHostFile(root_.Path() / "LANG.DAT", std::string(20000, 'L'));
    EXPECT_TRUE(MakeImage(image, 1440));
    EXPECT_TRUE(CopyToImage(image, root_.Path() / "SYSTEM", "::/SYSTEM"));
    EXPECT_TRUE(CopyToImage(image, root_.Path() / "LANG.DAT", "::/LANG.DAT"));
    return image;
  }
  static std::map<std::string, int> Reads(const FatImage& image, std::string* system = nullptr) {
    std::map<std::string, int> codes;
    const std::vector<FatEntry>* entries = nullptr;
    EXPECT_EQ(image.List(0, entries), 0);
    for (const FatEntry& entry : *entries) {
      std::string contents;
      codes[entry.name] = image.Read(entry, contents);
      if (system && entry.name == "SYSTEM") *system = contents;
    }
    return codes;
  }

  TemporaryDirectory root_{"device"};
};

TEST_F(DeviceImageTest, TheMediumIsReadOnceAndAgainWhenAnotherIsPutIn) {
  const fs::path first = Diskette("first.img", "erste");
  const fs::path second = Diskette("second.img", "zweite");
  LoopDevice loop(first);
  ASSERT_FALSE(loop.Path().empty());
  std::vector<int> told;
  int reads = 0;
  DeviceImage device(
      loop.Path(), [&](int percent) { told.push_back(percent); },
      [&](int fd, void* buffer, std::size_t count, off_t offset) {
        reads += offset > 65536;  // the whole reading, not the look at the system area
        return ::pread(fd, buffer, count, offset);
      });
  std::shared_ptr<const FatImage> image;
  ASSERT_EQ(device.Image(image), 0) << device.Why();
  std::string system;
  Reads(*image, &system);
  EXPECT_EQ(system, "erste");
  ASSERT_FALSE(told.empty());
  EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
  EXPECT_EQ(told.back(), 100);
  // The engine mounts a copy of what was read, not the device.
  EXPECT_TRUE(ReadHostFileOrEmpty(device.File()) == ReadHostFileOrEmpty(first));

  const int whole = reads;
  ASSERT_EQ(device.Image(image), 0);
  EXPECT_EQ(reads, whole) << "read again, the medium the same";

  // Taken out: not ready, nothing held; another diskette under the same name: seen.
  ASSERT_TRUE(loop.Detach());
  EXPECT_EQ(device.Image(image), 152);
  EXPECT_FALSE(image);
  EXPECT_FALSE(fs::exists(device.File()));
  ASSERT_TRUE(loop.Attach(second));
  ASSERT_EQ(device.Image(image), 0) << device.Why();
  Reads(*image, &system);
  EXPECT_EQ(system, "zweite");
}

TEST_F(DeviceImageTest, ASectorTheDeviceCannotGiveIsAReadFaultWhereItIsUsed) {
  const fs::path image_file = Diskette("first.img", "erste");
  ImagePatch patch(image_file);
  const off_t lang =
      static_cast<off_t>(patch.ClusterOffset(patch.ClusterOf(patch.Entry("LANG    DAT"))));
  LoopDevice loop(image_file);
  ASSERT_FALSE(loop.Path().empty());
  // A sector of LANG.DAT fails after the device's retries.
  DeviceImage device(loop.Path(), {}, [&](int fd, void* buffer, std::size_t count, off_t offset) {
    if (offset <= lang + 1024 && lang + 1024 < offset + static_cast<off_t>(count)) {
      errno = EIO;
      return ssize_t{-1};
    }
    return ::pread(fd, buffer, count, offset);
  });
  std::shared_ptr<const FatImage> image;
  ASSERT_EQ(device.Image(image), 0) << device.Why();
  const std::map<std::string, int> expected = {{"SYSTEM", 0}, {"LANG.DAT", 161}};
  EXPECT_EQ(Reads(*image), expected);
}

TEST_F(DeviceImageTest, ADiskIsAWrongDrive) {
  const fs::path disk = root_.Path() / "disk.img";
  WriteHostFile(disk, "");
  fs::resize_file(disk, 40 * 1024 * 1024);
  LoopDevice loop(disk);
  ASSERT_FALSE(loop.Path().empty());
  EXPECT_EQ(UnreadableDevice(loop.Path()),
            "a block device of 40 MB, larger than the 32 MB of the largest image read");
}

TEST_F(DeviceImageTest, NoMediumIsNotReadyAndNoWrongDrive) {
  const std::string free = FreeLoopDevice();
  ASSERT_FALSE(free.empty());
  DeviceImage device(free);
  std::shared_ptr<const FatImage> image;
  EXPECT_EQ(device.Image(image), 152);
  EXPECT_EQ(device.Why(), "a drive without a diskette");
  EXPECT_EQ(UnreadableDevice(free), "");
}

// What a user who may not read the device is told: its group, and never to join group disk,
// which may write every disk.
TEST_F(DeviceImageTest, ADeviceTheUserMayNotReadIsRefusedWithItsGroup) {
  const fs::path image_file = Diskette("first.img", "erste");
  LoopDevice loop(image_file);
  ASSERT_FALSE(loop.Path().empty());
  struct stat device;
  ASSERT_EQ(::stat(loop.Path().c_str(), &device), 0);
  fs::permissions(root_.Path(), fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
  struct Case {
    const char* group;
    mode_t mode;
    std::string said;  // with NODE for the node's path
  };
  const std::string dd = "dd if=NODE of=diskette.img";
  std::vector<Case> cases = {
      {"root", 0600,
       "a block device the user may not read (group root may not either): read the diskette "
       "into an image with " +
           dd + " as one who may, and map that"},
  };
  if (::getgrnam("disk")) {
    cases.push_back({"disk", 0660,
                     "a block device the user may not read (group disk, which may write every "
                     "disk): read the diskette into an image with " +
                         dd + " as one who may, and map that"});
  }
  if (::getgrnam("floppy")) {
    cases.push_back({"floppy", 0660,
                     "a block device the user may not read (group floppy may read it): join "
                     "floppy, or read the diskette into an image with " +
                         dd + " and map that"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    const fs::path node = root_.Path() / (std::string("fd-") + c.group);
    ASSERT_EQ(::mknod(node.c_str(), S_IFBLK | c.mode, device.st_rdev), 0);
    ASSERT_EQ(::chown(node.c_str(), 0, ::getgrnam(c.group)->gr_gid), 0);
    ASSERT_EQ(::chmod(node.c_str(), c.mode), 0);
    // The refusal as the user nobody sees it, told through a pipe.
    int answer[2];
    ASSERT_EQ(::pipe(answer), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      if (::setgid(65534) != 0 || ::setgroups(0, nullptr) != 0 || ::setuid(65534) != 0) ::_exit(1);
      const std::string said = UnreadableDevice(node);
      ::_exit(::write(answer[1], said.data(), said.size()) == static_cast<ssize_t>(said.size())
                  ? 0
                  : 1);
    }
    ::close(answer[1]);
    std::string said;
    char buffer[512];
    for (ssize_t got; (got = ::read(answer[0], buffer, sizeof buffer)) > 0;)
      said.append(buffer, got);
    ::close(answer[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    std::string expected = c.said;
    expected.replace(expected.find("NODE"), 4, node.string());
    EXPECT_EQ(said, expected);
  }
}

}  // namespace
}  // namespace einricht::testing

// Block devices as image drives: the medium read whole into a private copy (and again when it
// changed), in chunks of a track, a chunk that fails read again sector by sector.
#include "platform/host/images/device_image.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dos_codes.h"
#include "platform/host/images/image_file.h"

namespace einricht {
namespace {

// Image() drives everything here: it opens the device, checks its size, and either hands out the
// parsed image it already has or calls ReadWhole() for a new one. SameMedium() decides between the
// two by comparing raw_ with the device, so raw_, image_ and volume_start_ must describe the same
// reading. A null image_ marks that reading as void and forces the next look to read again, which
// is why every failure leaves it null.
constexpr std::size_t kSector = 512;
constexpr std::size_t kChunk = 18 * kSector;  // a track of a 1.44 MB diskette

Descriptor OpenDevice(const std::filesystem::path& device) {
  // The path is opened before Image() has checked that it is a block device, so O_NONBLOCK keeps a
  // FIFO from blocking here and O_NOCTTY keeps a terminal from becoming ours.
  return Descriptor(::open(device.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
}

std::string LargerThanAnImage(std::uint64_t size) {
  // The division rounds down: 64,000,000 bytes are told as 61 MB.
  return "a block device of " + std::to_string(size / (1024 * 1024)) +
         " MB, larger than the 32 MB of the largest image read";
}

std::string GroupName(gid_t group) {
  struct group entry;
  struct group* found = nullptr;
  char buffer[4096];
  // A group without an entry gives 0 with `found` null, so both are tested; its number then stands
  // for the name.
  if (::getgrgid_r(group, &entry, buffer, sizeof buffer, &found) == 0 && found)
    return found->gr_name;
  return std::to_string(group);
}

}  // namespace

DeviceImage::DeviceImage(std::filesystem::path device, DeviceReading reading, DeviceRead read)
    : device_(std::move(device)), reading_(std::move(reading)), read_(std::move(read)) {
  if (!read_)
    read_ = [](int fd, void* buffer, std::size_t count, off_t offset) {
      return ::pread(fd, buffer, count, offset);
    };
}

bool DeviceImage::SameMedium(int fd) {
  // After a failed look raw_ may still hold bytes, but they stand for no medium.
  if (!image_) return false;
  for (const ByteRange& range : image_->Identity()) {
    // Identity() counts from the start of the volume, raw_ and the device from the start of the
    // medium.
    const std::uint64_t at = volume_start_ + range.start;
    if (at + range.size > raw_.bytes.size()) return false;
    std::string now(static_cast<std::size_t>(range.size), '\0');
    // A failed or short read counts as a change, so a bad sector in these ranges leads to a whole
    // new reading on each look.
    if (read_(fd, now.data(), now.size(), static_cast<off_t>(at)) !=
        static_cast<ssize_t>(now.size()))
      return false;
    if (raw_.bytes.compare(at, now.size(), now) != 0) return false;
  }
  return true;
}

int DeviceImage::ReadWhole(int fd, std::uint64_t size) {
  raw_ = {};
  raw_.bytes.assign(static_cast<std::size_t>(size), '\0');
  // -1 is no percentage, so the first chunk is reported even at 0. On 1,474,560 bytes the 160
  // chunks give 0, 1, 1, 2 and so on; repeats are skipped and only the last chunk reaches 100.
  int told = -1;
  for (std::uint64_t at = 0; at < size; at += kChunk) {
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, size - at));
    if (read_(fd, raw_.bytes.data() + at, count, static_cast<off_t>(at)) !=
        static_cast<ssize_t>(count)) {
      // The chunk sector by sector: what the device cannot give after its retries is lost alone.
      for (std::uint64_t sector = at; sector < at + count; sector += kSector) {
        const std::size_t part = std::min<std::size_t>(kSector, at + count - sector);
        if (read_(fd, raw_.bytes.data() + sector, part, static_cast<off_t>(sector)) ==
            static_cast<ssize_t>(part))
          continue;
        // The failed reads may have left part of their data in the buffer.
        std::fill_n(raw_.bytes.begin() + static_cast<std::ptrdiff_t>(sector), part, '\0');
        AddRange(raw_.unreadable, sector, part);
      }
    }
    const int percent = static_cast<int>((at + count) * 100 / size);
    if (reading_ && percent != told) reading_(percent);
    told = percent;
  }
  // Holds only when a single unreadable range spans the whole medium.
  if (raw_.unreadable.size() == 1 && raw_.unreadable.front().size == size) {
    why_ = "a medium no sector of which can be read";
    return kDriveNotReady;
  }
  std::unique_ptr<FatImage> parsed;
  if (FatImage::Parse(raw_.bytes, parsed, &why_, raw_.unreadable) != 0) return kDriveNotReady;
  FatVolume volume;
  std::string ignored;
  // Parse() has accepted the same bytes, so only the start is wanted here, for SameMedium().
  LocateFatVolume(raw_.bytes, volume, ignored);
  volume_start_ = volume.start;
  image_ = std::move(parsed);
  copy_ = PrivateCopy(raw_.bytes);
  return 0;
}

int DeviceImage::Image(std::shared_ptr<const FatImage>& image) {
  image.reset();
  Descriptor fd = OpenDevice(device_);
  struct stat status;
  std::uint64_t size = 0;
  const bool open = fd && ::fstat(fd.Get(), &status) == 0 && S_ISBLK(status.st_mode);
  if (!open || ::ioctl(fd.Get(), BLKGETSIZE64, &size) != 0 || size == 0) {
    // errno tells of the open only when there is no descriptor, hence the order of the test.
    why_ = !fd && errno == EACCES ? UnreadableDevice(device_) : "a drive without a diskette";
    image_.reset();
    copy_ = Descriptor();
    return kDriveNotReady;
  }
  if (size > static_cast<std::uint64_t>(kLargestImage)) {
    why_ = LargerThanAnImage(size);
    image_.reset();
    copy_ = Descriptor();
    return kDriveNotReady;
  }
  // The size goes first: a medium of another capacity is known as new without reading it, and
  // SameMedium() can rely on a copy as long as the device.
  if (size != raw_.bytes.size() || !SameMedium(fd.Get())) {
    image_.reset();
    copy_ = Descriptor();
    if (int code = ReadWhole(fd.Get(), size)) return code;
  }
  image = image_;
  return 0;
}

std::filesystem::path DeviceImage::File() const {
  return PrivateCopyFile(copy_);
}

std::string UnreadableDevice(const std::filesystem::path& device) {
  Descriptor fd = OpenDevice(device);
  std::uint64_t size = 0;
  // A disk, not a diskette: no prompt would ever find one in it.
  if (fd && ::ioctl(fd.Get(), BLKGETSIZE64, &size) == 0 &&
      size > static_cast<std::uint64_t>(kLargestImage))
    return LargerThanAnImage(size);
  // Without a descriptor the ioctl above was skipped, so errno is still that of the open.
  if (fd || errno != EACCES) return {};
  struct stat status;
  const std::string dd = "dd if=" + device.string() + " of=diskette.img";
  // stat needs no right to read the device itself, so it works after EACCES.
  if (::stat(device.c_str(), &status) != 0) return {};
  const std::string group = GroupName(status.st_gid);
  const bool group_reads = status.st_mode & S_IRGRP;
  // Group disk may write every disk: no one should join it to read a diskette.
  if (group == "disk" || !group_reads) {
    // A device of group root with mode 0600 gives "group root may not either"; group disk gets its
    // own words whether or not it may read.
    return "a block device the user may not read (group " + group +
           (group == "disk" ? ", which may write every disk" : " may not either") +
           "): read the diskette into an image with " + dd + " as one who may, and map that";
  }
  return "a block device the user may not read (group " + group + " may read it): join " + group +
         ", or read the diskette into an image with " + dd + " and map that";
}

}  // namespace einricht

// A drive that is a block device - a USB floppy drive, /dev/fdN, a loop device: opened read only
// for each look and closed after (nothing holds it, so a diskette can be changed and a loop
// device attached anew), read whole once into a private raw image and served from there; each
// later look compares the boot sector, the first FAT sector and the root directory with the
// copy and reads the medium again when they differ. A sector that cannot be read after the
// device's retries is zeros in the copy and a read fault for what uses it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/host/files/descriptors.h"
#include "platform/host/images/fat_image.h"
#include "platform/host/images/image_drive.h"
#include "platform/host/images/raw_image.h"

namespace einricht {

// Told how far a whole reading of the medium is: `percent` 0 to 100, 100 once at its end.
using DeviceReading = std::function<void(int percent)>;
// Reads as pread(2) does; a test puts a failing one in its place.
using DeviceRead = std::function<ssize_t(int fd, void* buffer, std::size_t count, off_t offset)>;

class DeviceImage : public ImageSource {
 public:
  explicit DeviceImage(std::filesystem::path device, DeviceReading reading = {},
                       DeviceRead read = {});
  // 152 when there is no medium, it is no FAT diskette, or the device cannot be read; Why()
  // then says why, in words that follow "... is".
  int Image(std::shared_ptr<const FatImage>& image) override;
  // The private copy of the medium, which only we hold; a path to nothing while none is read.
  std::filesystem::path File() const override;
  const std::string& Why() const { return why_; }

 private:
  // Whether the medium in the open device is the one read last.
  bool SameMedium(int fd);
  int ReadWhole(int fd, std::uint64_t size);

  std::filesystem::path device_;
  DeviceReading reading_;
  DeviceRead read_;
  std::string why_;
  std::shared_ptr<const FatImage> image_;
  RawImage raw_;
  std::uint64_t volume_start_ = 0;
  Descriptor copy_;  // raw_.bytes, for the DOS engine
};

// Why the device cannot serve as a diskette drive at all: the user may not read it (naming its
// group and the way around), or it is larger than an image (a disk); empty when it can (or
// when it is gone: a diskette drive may get one later).
std::string UnreadableDevice(const std::filesystem::path& device);

}  // namespace einricht

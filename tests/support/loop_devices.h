// Loop devices for tests: an image file attached read-only as a block device, as a USB floppy
// drive appears. They need root and a kernel that lends them; where there are none, the reason.
#pragma once

#include <filesystem>
#include <string>

namespace einricht::testing {

// Why no loop device can be had here; empty when one can.
std::string MissingLoopDevices();

// A loop device, attached read-only to an image, detached at the end.
class LoopDevice {
 public:
  // Attaches `image` to a free loop device; Path() is empty when that failed.
  explicit LoopDevice(const std::filesystem::path& image);
  ~LoopDevice();
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // Detaches it: the device stays, with nothing behind it.
  bool Detach();
  // Attaches `image` again under the same name, as a diskette put in.
  bool Attach(const std::filesystem::path& image);

 private:
  std::filesystem::path path_;
  bool attached_ = false;
};

// The name of a loop device with nothing behind it (a drive without its diskette).
std::string FreeLoopDevice();

}  // namespace einricht::testing

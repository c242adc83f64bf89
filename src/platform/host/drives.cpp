// The drives of a drive table.
#include "platform/host/drives.h"

#include <filesystem>

#include "platform/host/images/device_image.h"
#include "platform/host/images/image_drive.h"
#include "platform/host/images/mounted_label.h"

namespace einricht {

std::map<char, std::unique_ptr<Drive>> MakeDrives(
    const DriveTable& table, const std::map<char, std::string>& volume_labels,
    DirectoryDrives& directories, const CurrentDirectories& current,
    const std::function<void(char drive, int percent)>& device_reading) {
  std::map<char, std::unique_ptr<Drive>> drives;
  for (const auto& entry : table.Entries()) {
    // Named copies: lambdas take no structured bindings in the C++20 that clang 14 speaks.
    const char letter = entry.first;
    const std::filesystem::path path = entry.second;
    switch (table.KindOf(letter)) {
      case DriveKind::kImage:
        drives[letter] = std::make_unique<ImageDrive>(std::make_unique<DiskImage>(path), current);
        break;
      case DriveKind::kDevice:
        drives[letter] = std::make_unique<ImageDrive>(
            std::make_unique<DeviceImage>(
                path, device_reading ? [=](int percent) { device_reading(letter, percent); }
                                     : DeviceReading()),
            current);
        break;
      case DriveKind::kDirectory: {
        auto label = volume_labels.find(letter);
        // A diskette mounted on the directory keeps its label; --label gives one otherwise.
        drives[letter] = std::make_unique<DirectoryDrive>(
            letter, path, label != volume_labels.end() ? label->second : std::string(), directories,
            current, [path] { return MountedFatLabel(path); });
        break;
      }
    }
  }
  return drives;
}

}  // namespace einricht

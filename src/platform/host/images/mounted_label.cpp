// A mounted diskette's label: its line of the mount table, then its root's label entry as the
// FAT reader finds it (or the boot sector's copy, for FAT32), else the kernel's answer.
#include "platform/host/images/mounted_label.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <system_error>
#include <vector>

#include "platform/host/files/descriptors.h"
#include "platform/host/files/volume_label.h"
#include "platform/host/images/fat_image.h"

namespace einricht {
namespace {

constexpr std::size_t kSystemAreaRead = 1 << 20;  // the largest FAT16 system area, and more

// A mount table field, its blanks and backslashes written as octal escapes.
std::string Unescaped(const std::string& field) {
  std::string text;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string digits = field.substr(i + 1, 3);
      if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string::npos) {
        text += static_cast<char>(std::stoi(digits, nullptr, 8));
        i += 3;
        continue;
      }
    }
    text += field[i];
  }
  return text;
}

// The device of the FAT file system whose root is mounted on `directory`; nullopt for none.
std::optional<std::string> MountedFatDevice(const std::filesystem::path& directory,
                                            const std::string& mountinfo) {
  std::optional<std::string> device;
  std::istringstream lines(mountinfo);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::vector<std::string> before;
    std::string field;
    while (fields >> field && field != "-") before.push_back(field);
    std::string type, source;
    fields >> type >> source;
    if (before.size() < 5) continue;
    // A later mount on the same directory hides the earlier.
    if (Unescaped(before[4]) != directory.string()) continue;
    const bool fat = before[3] == "/" && (type == "vfat" || type == "msdos" || type == "fat");
    device = fat ? std::optional<std::string>(Unescaped(source)) : std::nullopt;
  }
  return device;
}

// The label on the device; nullopt when it cannot be opened.
std::optional<std::string> LabelOnDevice(const std::string& device) {
  Descriptor fd(::open(device.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  std::string bytes(kSystemAreaRead, '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t read =
        ::pread(fd.Get(), bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
    if (read <= 0) break;
    got += static_cast<std::size_t>(read);
  }
  bytes.resize(got);
  std::unique_ptr<FatImage> image;
  std::string label;
  std::size_t position = 0;
  if (FatImage::Parse(bytes, image) == 0) {
    image->RootLabel(label, position);
    return label;
  }
  // FAT32 keeps its root in clusters beyond what is read: the boot sector's copy of the label.
  if (bytes.size() >= 82 && static_cast<std::uint8_t>(bytes[66]) == 0x29) {
    label = VolumeLabelOfFields(bytes.substr(71, 11));
    return label == "NO NAME" ? std::string() : label;
  }
  return std::string();
}

std::string LabelOfKernel(const std::filesystem::path& directory) {
  Descriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  char label[FSLABEL_MAX] = {};
  if (!fd || ::ioctl(fd.Get(), FS_IOC_GETFSLABEL, label) != 0) return {};
  return VolumeLabelOfText(std::string(label, ::strnlen(label, sizeof label))).value_or("");
}

}  // namespace

std::string MountedFatLabel(const std::filesystem::path& directory, const std::string& mountinfo) {
  std::error_code error;
  std::filesystem::path canonical = std::filesystem::weakly_canonical(directory, error);
  if (error) canonical = directory;
  const std::optional<std::string> device = MountedFatDevice(canonical, mountinfo);
  if (!device) return {};
  return LabelOnDevice(*device).value_or(LabelOfKernel(canonical));
}

std::string MountedFatLabel(const std::filesystem::path& directory) {
  std::ifstream in("/proc/self/mountinfo");
  std::stringstream text;
  text << in.rdbuf();
  return MountedFatLabel(directory, text.str());
}

}  // namespace einricht

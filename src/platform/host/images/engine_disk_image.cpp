// The engine's copy of an image: its FAT volume re-blocked to 512-byte sectors where it has
// larger ones, and a disk's volume behind a partition table made as DOS's disk tools made them.
#include "platform/host/images/engine_disk_image.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/host/files/descriptors.h"
#include "platform/host/images/fat_image.h"

namespace einricht {
namespace {

constexpr std::uint64_t kSectorBytes = 512;
constexpr std::uint64_t kLargestDiskette = 2949120;             // 2.88 MB
constexpr std::uint32_t kVolumeStart = kEngineSectorsPerTrack;  // the first track is the table's
constexpr std::uint32_t kCylinderSectors = kEngineHeads * kEngineSectorsPerTrack;
constexpr std::size_t kPartitionEntry = 446;
constexpr std::uint8_t kActive = 0x80;
constexpr std::uint8_t kFat12 = 0x01;
constexpr std::uint8_t kSmallFat16 = 0x04;  // below 65,536 sectors
constexpr std::uint8_t kFat16 = 0x06;

void PutLong(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

// A sector's cylinder, head and sector as a partition entry holds them; beyond cylinder 1023
// the largest there is.
void PutChs(std::string& bytes, std::size_t at, std::uint32_t sector) {
  std::uint32_t cylinder = sector / kCylinderSectors;
  std::uint32_t head = sector / kEngineSectorsPerTrack % kEngineHeads;
  std::uint32_t number = sector % kEngineSectorsPerTrack + 1;
  if (cylinder > 1023) {
    cylinder = 1023;
    head = kEngineHeads - 1;
    number = kEngineSectorsPerTrack;
  }
  bytes[at] = static_cast<char>(head);
  bytes[at + 1] = static_cast<char>(number | (cylinder >> 2 & 0xC0));
  bytes[at + 2] = static_cast<char>(cylinder & 0xFF);
}

// The partition table of one active partition holding the volume from sector 63 on.
std::string PartitionTable(const FatVolume& volume, std::uint32_t volume_sectors) {
  std::string sector(kSectorBytes, '\0');
  const std::size_t entry = kPartitionEntry;
  sector[entry] = static_cast<char>(kActive);
  PutChs(sector, entry + 1, kVolumeStart);
  const std::uint8_t type = !volume.fat16 ? kFat12 : volume_sectors < 65536 ? kSmallFat16 : kFat16;
  sector[entry + 4] = static_cast<char>(type);
  PutChs(sector, entry + 5, kVolumeStart + volume_sectors - 1);
  PutLong(sector, entry + 8, kVolumeStart);
  PutLong(sector, entry + 12, volume_sectors);
  sector[510] = static_cast<char>(0x55);
  sector[511] = static_cast<char>(0xAA);
  return sector;
}

std::uint32_t GetWord(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8;
}

void PutWord(std::string& bytes, std::size_t at, std::uint32_t value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8 & 0xFF);
}

// A volume of sectors larger than 512 bytes told in sectors of 512: each region of it (reserved
// sectors, FATs, root, clusters) lies where it did, only the figures of its boot sector change.
// Fails when one of them would not fit its field.
Result<> Reblocked(std::string& volume, std::uint32_t sector_size) {
  const std::uint32_t factor = sector_size / kSectorBytes;
  if (factor <= 1) return {};
  const std::uint32_t per_cluster = static_cast<std::uint8_t>(volume[13]) * factor;
  const std::uint32_t reserved = GetWord(volume, 14) * factor;
  const std::uint32_t fat_sectors = GetWord(volume, 22) * factor;
  const std::uint32_t per_track = GetWord(volume, 24) * factor;
  const std::uint32_t total16 = GetWord(volume, 19);
  std::uint64_t total = total16 != 0 ? total16 : GetWord(volume, 32) | GetWord(volume, 34) << 16;
  total *= factor;
  if (per_cluster > 128 || reserved > 0xFFFF || fat_sectors > 0xFFFF || total > 0xFFFFFFFF) {
    return Failed("its volume of " + std::to_string(sector_size) +
                  "-byte sectors cannot be told in sectors of 512 bytes");
  }
  PutWord(volume, 11, kSectorBytes);
  volume[13] = static_cast<char>(per_cluster);
  PutWord(volume, 14, reserved);
  PutWord(volume, 22, fat_sectors);
  PutWord(volume, 24, std::min<std::uint32_t>(per_track, 0xFFFF));
  if (total <= 0xFFFF) {
    PutWord(volume, 19, static_cast<std::uint32_t>(total));
  } else {
    PutWord(volume, 19, 0);
    PutLong(volume, 32, static_cast<std::uint32_t>(total));
  }
  return {};
}

}  // namespace

Result<EngineDiskImage> CopyImageForEngine(const std::string& image,
                                           const std::filesystem::path& copy) {
  EngineDiskImage disk;
  FatVolume found;
  std::string why;
  if (LocateFatVolume(image, found, why) != 0) {
    return Failed("the DOS engine cannot mount the image: it is " + why);
  }
  std::string volume = FatVolumeBytes(image, found);
  if (Result<> reblocked = Reblocked(volume, found.sector_size); !reblocked) {
    return Failed("the DOS engine cannot mount the image: " + reblocked.reason());
  }
  std::string table;
  off_t volume_at = 0;
  // A diskette cut short is the whole diskette still, its geometry told by its size.
  std::uint64_t disk_size = std::max<std::uint64_t>(
      volume.size(), std::uint64_t{found.total_sectors} * found.sector_size);
  disk.hard_disk = found.partitioned || volume.size() > kLargestDiskette;
  if (disk.hard_disk) {
    const std::uint64_t told =
        std::uint64_t{found.total_sectors} * (found.sector_size / kSectorBytes);
    const std::uint32_t volume_sectors = static_cast<std::uint32_t>(
        std::max<std::uint64_t>(told, (volume.size() + kSectorBytes - 1) / kSectorBytes));
    disk.cylinders = (kVolumeStart + volume_sectors + kCylinderSectors - 1) / kCylinderSectors;
    table = PartitionTable(found, volume_sectors);
    volume_at = static_cast<off_t>(kVolumeStart * kSectorBytes);
    disk_size = std::uint64_t{disk.cylinders} * kCylinderSectors * kSectorBytes;
  }

  const int destination = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  std::string reason;
  bool written = destination >= 0;
  written = written && WriteWhole(destination, table, 0);
  written = written && WriteWhole(destination, volume, volume_at);
  // The rest of the volume and of the last cylinder, as zeros the file system need not store.
  written = written && ::ftruncate(destination, static_cast<off_t>(disk_size)) == 0;
  if (!written) reason = std::strerror(errno);
  if (destination >= 0 && ::close(destination) != 0 && written) {
    written = false;
    reason = std::strerror(errno);
  }
  if (!written) return Failed("cannot copy the image for the DOS engine: " + reason);
  return disk;
}

}  // namespace einricht

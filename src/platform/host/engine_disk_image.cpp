// A partition table for a disk image that has none, made as DOS's disk tools made them.
#include "platform/host/engine_disk_image.h"

#include <algorithm>
#include <memory>

#include "platform/host/fat_image.h"

namespace einricht {
namespace {

constexpr std::uint64_t kSectorBytes = 512;
constexpr std::size_t kLargestDiskette = 2949120;               // 2.88 MB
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

}  // namespace

EngineDiskImage DiskImageForEngine(std::string image) {
  EngineDiskImage result;
  std::unique_ptr<FatImage> volume;
  const bool fat = FatImage::Parse(image, volume) == 0;
  if (!fat || volume->Partitioned() || volume->SectorSize() != kSectorBytes) {
    // As it is: the engine reads the geometry from the table, or it is none we can give.
    result.hard_disk = image.size() > kLargestDiskette || (fat && volume->Partitioned());
    result.bytes = std::move(image);
    return result;
  }
  if (image.size() <= kLargestDiskette) {
    result.bytes = std::move(image);
    return result;
  }
  const std::uint32_t volume_sectors = std::max<std::uint32_t>(
      volume->TotalSectors(),
      static_cast<std::uint32_t>((image.size() + kSectorBytes - 1) / kSectorBytes));
  const std::uint32_t cylinders =
      (kVolumeStart + volume_sectors + kCylinderSectors - 1) / kCylinderSectors;
  // The partition table, the rest of its track, the volume, and the padding.
  std::string& disk = result.bytes;
  disk.assign(std::size_t{cylinders} * kCylinderSectors * kSectorBytes, '\0');
  std::size_t entry = kPartitionEntry;
  disk[entry] = static_cast<char>(kActive);
  PutChs(disk, entry + 1, kVolumeStart);
  disk[entry + 4] =
      static_cast<char>(volume->Fat16() ? volume_sectors < 65536 ? kSmallFat16 : kFat16 : kFat12);
  PutChs(disk, entry + 5, kVolumeStart + volume_sectors - 1);
  PutLong(disk, entry + 8, kVolumeStart);
  PutLong(disk, entry + 12, volume_sectors);
  disk[510] = static_cast<char>(0x55);
  disk[511] = static_cast<char>(0xAA);
  disk.replace(std::size_t{kVolumeStart} * kSectorBytes, image.size(), image);
  result.hard_disk = true;
  result.cylinders = cylinders;
  return result;
}

}  // namespace einricht

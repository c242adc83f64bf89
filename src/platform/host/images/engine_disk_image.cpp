// A partition table for a disk image that has none, made as DOS's disk tools made them, and the
// copy the engine mounts.
#include "platform/host/images/engine_disk_image.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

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
constexpr std::size_t kChunk = 1 << 20;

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

bool WriteAll(int fd, const char* bytes, std::size_t count, off_t at) {
  while (count > 0) {
    const ssize_t wrote = ::pwrite(fd, bytes, count, at);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    bytes += wrote;
    count -= static_cast<std::size_t>(wrote);
    at += wrote;
  }
  return true;
}

// `size` bytes of the source from its start, to `at` in the destination.
Result<> CopyBytes(int source, int destination, std::uint64_t size, off_t at) {
  std::vector<char> buffer(std::min<std::uint64_t>(kChunk, std::max<std::uint64_t>(size, 1)));
  std::uint64_t done = 0;
  while (done < size) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - done));
    const ssize_t got = ::pread(source, buffer.data(), want, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Failed(std::strerror(errno));
    if (got == 0) break;  // shorter than it was: what there is
    if (!WriteAll(destination, buffer.data(), static_cast<std::size_t>(got),
                  at + static_cast<off_t>(done))) {
      return Failed(std::strerror(errno));
    }
    done += static_cast<std::uint64_t>(got);
  }
  return {};
}

}  // namespace

Result<EngineDiskImage> CopyImageForEngine(int source, std::uint64_t size,
                                           const std::filesystem::path& copy) {
  EngineDiskImage disk;
  std::string first(kSectorBytes, '\0');
  const ssize_t got = ::pread(source, first.data(), first.size(), 0);
  if (got < 0) {
    return Failed("cannot read the image for the DOS engine: " + std::string(std::strerror(errno)));
  }
  first.resize(static_cast<std::size_t>(got));
  const std::optional<FatVolume> volume = FatVolumeAtStart(first);

  std::string table;
  off_t volume_at = 0;
  std::uint64_t disk_size = size;
  if (volume && volume->sector_size == kSectorBytes && size > kLargestDiskette) {
    const std::uint32_t volume_sectors = std::max<std::uint32_t>(
        volume->total_sectors,
        static_cast<std::uint32_t>((size + kSectorBytes - 1) / kSectorBytes));
    disk.cylinders = (kVolumeStart + volume_sectors + kCylinderSectors - 1) / kCylinderSectors;
    table = PartitionTable(*volume, volume_sectors);
    volume_at = static_cast<off_t>(kVolumeStart * kSectorBytes);
    disk_size = std::uint64_t{disk.cylinders} * kCylinderSectors * kSectorBytes;
  }
  // A partitioned image is a disk whatever its size.
  const bool partition_table = !volume && first.size() == kSectorBytes &&
                               static_cast<std::uint8_t>(first[510]) == 0x55 &&
                               static_cast<std::uint8_t>(first[511]) == 0xAA;
  disk.hard_disk = size > kLargestDiskette || partition_table;

  const int destination = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  std::string reason;
  bool written = destination >= 0;
  if (!written) reason = std::strerror(errno);
  written = written && WriteAll(destination, table.data(), table.size(), 0);
  if (written) {
    const Result<> copied = CopyBytes(source, destination, size, volume_at);
    written = copied.ok();
    reason = copied.reason();
  }
  // The rest of the last cylinder, as zeros the file system need not store.
  written = written && ::ftruncate(destination, static_cast<off_t>(disk_size)) == 0;
  if (!written && reason.empty()) reason = std::strerror(errno);
  if (destination >= 0 && ::close(destination) != 0 && written) {
    written = false;
    reason = std::strerror(errno);
  }
  if (!written) return Failed("cannot copy the image for the DOS engine: " + reason);
  return disk;
}

}  // namespace einricht

// The private copy of an image drive that the DOS engine mounts. The engine mounts a disk image
// only through a partition table, which a disk image made without one (mkfs.fat on a file of
// up to 32 MB) lacks: its copy gets one, the volume at sector 63 and the disk padded to whole
// cylinders of 16 heads and 63 sectors.
#pragma once

#include <cstdint>
#include <string>

namespace einricht {

struct EngineDiskImage {
  std::string bytes;  // what the private copy holds
  bool hard_disk = false;
  // The cylinders of 16 x 63 sectors the engine is told; 0: it reads the geometry itself.
  std::uint32_t cylinders = 0;
};

constexpr std::uint32_t kEngineHeads = 16;
constexpr std::uint32_t kEngineSectorsPerTrack = 63;

// A diskette image (at most 2.88 MB, a FAT boot sector first) and a partitioned disk image stay
// as they are; a larger image that starts with its FAT volume is put behind a partition table.
EngineDiskImage DiskImageForEngine(std::string image);

}  // namespace einricht

// The private copy of an image drive that the DOS engine mounts. The engine mounts a disk image
// only through a partition table, which a disk image made without one (mkfs.fat on a file of
// up to 32 MB) lacks: its copy gets one, the volume at sector 63 and the disk padded to whole
// cylinders of 16 heads and 63 sectors.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/result.h"

namespace einricht {

// How the engine is to mount the copy.
struct EngineDiskImage {
  bool hard_disk = false;
  // The cylinders of 16 x 63 sectors the engine is told; 0: it reads the geometry itself.
  std::uint32_t cylinders = 0;
};

constexpr std::uint32_t kEngineHeads = 16;
constexpr std::uint32_t kEngineSectorsPerTrack = 63;

// Copies the image open at `source` (its first `size` bytes, as far as it has them) into the new
// file `copy`: a diskette image (at most 2.88 MB) and a partitioned disk image as they are, a
// larger image that starts with its FAT volume behind a partition table made for it; answers
// how the engine is to mount it. Fails when it cannot be read or the copy written.
Result<EngineDiskImage> CopyImageForEngine(int source, std::uint64_t size,
                                           const std::filesystem::path& copy);

}  // namespace einricht

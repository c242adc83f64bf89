// The private copy of an image drive that the DOS engine mounts, made from the FAT volume the
// setup reads, so that DOS programs see every image the setup does. The engine reads sectors of
// 512 bytes alone, and a disk only through a partition table whose geometry it is told: a volume
// of larger sectors is re-blocked (only its boot sector's figures change), a DOS 1 diskette gets
// the boot sector DOS 2 writes, and a disk's volume, partitioned or not, is put behind a table
// made for it, at sector 63 of cylinders of 16 heads and 63 sectors.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/result.h"

namespace einricht {

// How the engine is to mount the copy.
struct EngineDiskImage {
  bool hard_disk = false;
  // The cylinders of 16 x 63 sectors the engine is told; 0 for a diskette, whose geometry it
  // takes from the size.
  std::uint32_t cylinders = 0;
};

constexpr std::uint32_t kEngineHeads = 16;
constexpr std::uint32_t kEngineSectorsPerTrack = 63;

// Writes the engine's copy of `image` into the new file `copy`: a diskette (an image of at most
// 2.88 MB without partition table) as its volume alone, anything else as a disk; answers how the
// engine is to mount it. Fails when the image holds no FAT volume the setup reads or the copy
// cannot be written.
Result<EngineDiskImage> CopyImageForEngine(const std::string& image,
                                           const std::filesystem::path& copy);

}  // namespace einricht

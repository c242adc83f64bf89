// A FAT12 or FAT16 file system held in memory (a diskette or small disk image), read only: its
// directories with the 8.3 names and attributes of their entries, and its files' contents.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/images/raw_image.h"

namespace einricht {

struct FatEntry {
  std::string name;  // 8.3, upper case, code page 437
  std::uint8_t attribute = 0;
  std::uint32_t size = 0;
  std::uint32_t cluster = 0;  // first cluster; 0 for an empty file
};

// Where an image's FAT12 or FAT16 volume lies and what its boot sector says of it, read as DOS 2
// and later read it: at the start, or behind a partition table in its first FAT partition.
struct FatVolume {
  std::size_t start = 0;  // its first byte in the image
  std::uint32_t sector_size = 0;
  std::uint32_t total_sectors = 0;
  std::uint32_t sectors_per_cluster = 0;
  bool fat16 = false;
  bool partitioned = false;
  // A DOS 1 diskette has no BIOS parameter block, only the media byte in its FAT: the first
  // sector with the one DOS 2 writes for that medium, to read it by; empty for any other.
  std::string dos1_boot_sector;
};

// 0 with `volume` set, or 152 with `why` telling what the bytes are instead, in words that
// follow "... is" ("a partitioned disk whose first partition is not FAT").
int LocateFatVolume(const std::string& image, FatVolume& volume, std::string& why);
// The volume's bytes from its boot sector on, as DOS 2 reads them (a DOS 1 diskette's first
// sector replaced), at most as far as its boot sector says it reaches.
std::string FatVolumeBytes(const std::string& image, const FatVolume& volume);

class FatImage {
 public:
  // 0 with `image` set, or 152 when the bytes hold no FAT12/FAT16 file system (also one whose
  // system area is cut off; `why` then says what they hold, as LocateFatVolume does). A disk
  // image's first FAT partition is taken when sector 0 is a partition table.
  // The ranges of `bytes` in `unreadable` could not be read from the medium: a directory or
  // file that uses one of them answers 161.
  static int Parse(const std::string& bytes, std::unique_ptr<FatImage>& image,
                   std::string* why = nullptr, const std::vector<ByteRange>& unreadable = {});

  // The entries of a directory (cluster 0: the root) in their order on the disk, without the
  // volume label, long-name entries, deleted entries, "." and "..". 161 when the directory's
  // cluster chain is broken or loops, lies beyond the end of the image, or one of its names is
  // no valid 8.3 name. Read once; later calls answer from what was read.
  int List(std::uint32_t cluster, const std::vector<FatEntry>*& entries) const;
  // The root's volume label (its first entry with the label bit, in the form a search answers)
  // and the number of the root's entries before it; an empty label when there is none.
  // The code is List's for the root.
  int RootLabel(std::string& label, std::size_t& position) const;
  // The first cluster of the directory that `names` (below the root) lead to: 3 when one is
  // missing or no directory, 161 for a damaged directory on the way or one that contains
  // itself.
  int Directory(const std::vector<std::string>& names, std::uint32_t& cluster) const;
  // A file's contents: 161 when its chain is broken, loops, or is shorter than its size.
  int Read(const FatEntry& file, std::string& contents) const;
  // What tells one diskette from another, in bytes of the volume: its boot sector, its first
  // FAT sector and its root directory (copied diskettes have the same boot sector).
  std::vector<ByteRange> Identity() const;

 private:
  struct Listing {
    int code = 0;
    std::vector<FatEntry> entries;
    std::string label;  // the root's only
    std::size_t label_position = 0;
  };

  FatImage() = default;
  std::uint32_t Next(std::uint32_t cluster) const;
  bool IsEnd(std::uint32_t value) const;
  // The clusters of a chain, at most `limit` of them; false when it is broken or loops.
  bool Chain(std::uint32_t first, std::size_t limit, std::vector<std::uint32_t>& clusters) const;
  int ReadListing(std::uint32_t cluster, Listing& listing) const;

  std::string bytes_;                  // the file system alone, from its boot sector on
  std::vector<ByteRange> unreadable_;  // of bytes_
  std::uint32_t sector_size_ = 0;
  std::uint32_t cluster_size_ = 0;
  std::uint32_t fat_offset_ = 0;
  std::uint32_t root_offset_ = 0;
  std::uint32_t root_entries_ = 0;
  std::uint32_t data_offset_ = 0;
  std::uint32_t cluster_count_ = 0;  // data clusters, numbered 2 to cluster_count_ + 1
  bool fat16_ = false;
  mutable std::map<std::uint32_t, Listing> listings_;
};

}  // namespace einricht

// A diskette or disk as raw bytes, sector after sector, and the ranges of them that could not
// be read (a sector an archived image or a drive could not give: zeros in the bytes).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host/files/descriptors.h"

namespace einricht {

struct ByteRange {
  std::uint64_t start = 0;
  std::uint64_t size = 0;
  bool operator==(const ByteRange&) const = default;
};

struct RawImage {
  std::string bytes;
  std::vector<ByteRange> unreadable;  // in order, apart
};

// A copy of the bytes in memory that only we hold, for the DOS engine to mount a copy of in
// turn: its file is PrivateCopyFile's. Empty when it cannot be made.
Descriptor PrivateCopy(const std::string& bytes);
// The path the copy is read by ("/proc/self/fd/N"); one that names nothing for an empty one.
std::filesystem::path PrivateCopyFile(const Descriptor& copy);

// Whether any byte of [start, start + size) lies in one of the ranges.
inline bool Overlaps(const std::vector<ByteRange>& ranges, std::uint64_t start,
                     std::uint64_t size) {
  for (const ByteRange& range : ranges) {
    if (range.start < start + size && start < range.start + range.size) return true;
  }
  return false;
}

// Adds [start, start + size), which lies after every range there, joined to the last where it
// follows on from it.
inline void AddRange(std::vector<ByteRange>& ranges, std::uint64_t start, std::uint64_t size) {
  if (!ranges.empty() && ranges.back().start + ranges.back().size == start) {
    ranges.back().size += size;
  } else {
    ranges.push_back({start, size});
  }
}

}  // namespace einricht

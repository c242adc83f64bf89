// A diskette or disk as raw bytes, sector after sector, and the ranges of them that could not
// be read (a sector an archived image or a drive could not give: zeros in the bytes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// Whether any byte of [start, start + size) lies in one of the ranges.
inline bool Overlaps(const std::vector<ByteRange>& ranges, std::uint64_t start,
                     std::uint64_t size) {
  for (const ByteRange& range : ranges) {
    if (range.start < start + size && start < range.start + range.size) return true;
  }
  return false;
}

}  // namespace einricht

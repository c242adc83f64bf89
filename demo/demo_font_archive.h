// Writes a font archive (the PACK.DAT that the font archive program leaves behind) from a list
// of files: the demo world's diskette carries one made this way.
#pragma once

#include <string>
#include <vector>

namespace einricht {

struct ArchivedFont {
  std::string path;  // full DOS path as stored, code page 437, at most 79 characters
  std::string data;
};

// The archive's bytes: the 744-slot entry area, the count, the base path, then the data.
// Empty when a path or the base path is longer than 79 characters or there are too many fonts.
std::string MakeFontArchive(const std::string& base_path, const std::vector<ArchivedFont>& fonts);

}  // namespace einricht

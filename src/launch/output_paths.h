// Whether two output options (--trace, --screen, --record) would write one file.
#pragma once

#include <string>

namespace einricht {

// "-" is standard output. Existing files are compared by device and inode, so links and other
// spellings of one path are found; files still to be made by their resolved paths.
bool SameOutputFile(const std::string& a, const std::string& b);

}  // namespace einricht

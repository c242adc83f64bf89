// A DOS path taken apart as text: its drive and the components from the drive's root, with "."
// and ".." resolved and every component cut to 8.3, before anything on a drive is looked at.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace einricht {

using DosDirectory = std::vector<std::string>;  // DOS names below a drive's root

// The current drive and each drive's current directory, as the DOS services keep them.
struct CurrentDirectories {
  char drive = 0;
  std::map<char, DosDirectory> of;
};

struct DosPath {
  char drive = 0;
  std::vector<std::string> components;  // from the root; the last one is the name
  bool has_drive = false;               // the path named its drive
  bool trailing_separator = false;      // "C:\TALVEK\": names a directory, never a file
  bool bad_last = false;                // the last component is no valid name (kept as written)
};

// A relative path starts from `current` of its drive. 15 for a drive that is no letter, 3 for
// an empty or invalid component before the last; `wildcards` allows them in the last.
int ParseDosPath(std::string_view path, const CurrentDirectories& current, bool wildcards,
                 DosPath& parsed);

}  // namespace einricht

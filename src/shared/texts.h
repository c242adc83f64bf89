// The string limits of the program and the helpers that keep texts within them. Texts are
// code page 437 byte strings; a value longer than its limit is cut silently.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/text/cp437.h"

namespace einricht {

constexpr std::size_t kPathLength = 79;
constexpr std::size_t kDirectoryPartLength = 67;
constexpr std::size_t kNamePartLength = 8;
constexpr std::size_t kExtensionPartLength = 4;
constexpr std::size_t kTextLength = 255;

inline std::string Cut(std::string_view text, std::size_t limit) {
  return std::string(text.substr(0, limit));
}

// A path split as DOS splits it: the directory part up to and including the last backslash or
// colon (cut to 67), the name up to the first dot (cut to 8), the extension from that dot on
// (cut to 4).
struct PathParts {
  std::string directory;
  std::string name;
  std::string extension;
};
PathParts SplitPath(std::string_view path);

}  // namespace einricht

// Splitting a path as DOS splits it.
#include "shared/texts.h"

namespace einricht {

PathParts SplitPath(std::string_view path) {
  PathParts parts;
  // The last separator of either kind splits the path: "C:\A\B.TXT" gives "C:\A\", "B" and ".TXT",
  // while "C:B" gives "C:" and "B".
  std::size_t split = path.find_last_of("\\:");
  std::string_view rest = path;
  if (split != std::string_view::npos) {
    parts.directory = Cut(path.substr(0, split + 1), kDirectoryPartLength);
    rest = path.substr(split + 1);
  }
  std::size_t dot = rest.find('.');
  // Without a dot, npos makes substr take the whole rest.
  parts.name = Cut(rest.substr(0, dot), kNamePartLength);
  if (dot != std::string_view::npos) parts.extension = Cut(rest.substr(dot), kExtensionPartLength);
  return parts;
}

}  // namespace einricht

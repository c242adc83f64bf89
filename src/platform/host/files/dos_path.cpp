// Taking a DOS path apart as text.
#include "platform/host/files/dos_path.h"

#include <algorithm>
#include <optional>

#include "platform/dos_codes.h"
#include "platform/host/files/dos_names.h"
#include "platform/text/dos_name_rules.h"

namespace einricht {
namespace {

// Turns a DOS path into a drive letter and a list of components from the root, purely as text. A
// relative path starts from the caller's current directory for that drive; each piece then pushes
// onto or pops from that list, and flags record what the list alone cannot show.
bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

}  // namespace

int ParseDosPath(std::string_view path, const CurrentDirectories& current, bool wildcards,
                 DosPath& parsed) {
  parsed = DosPath();
  char letter = current.drive;
  if (std::optional<char> named = DriveLetterOf(path)) {
    letter = *named;
    if (letter < 'A' || letter > 'Z') return kInvalidDrive;
    path.remove_prefix(2);
    parsed.has_drive = true;
  }
  parsed.drive = letter;

  std::vector<std::string>& components = parsed.components;
  if (path.empty() || !IsSeparator(path.front())) {
    auto it = current.of.find(letter);
    if (it != current.of.end()) components = it->second;
  } else {
    path.remove_prefix(1);
    parsed.trailing_separator = path.empty();
  }
  while (!path.empty()) {
    std::size_t end = 0;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    std::string_view piece = path.substr(0, end);
    // The path is not empty here, so the subtraction cannot wrap. In "B\" the piece ends at 1 of 2
    // characters and is last; in "\B", left over from "A\\B", the empty piece ends at 0 and fails
    // below.
    bool last = end >= path.size() - 1;  // a single trailing separator is allowed
    if (last && end < path.size()) parsed.trailing_separator = true;
    path.remove_prefix(std::min(end + 1, path.size()));
    if (piece.empty()) return kPathNotFound;
    if (piece == ".") continue;
    if (piece == "..") {
      // At the root there is nothing to pop, so ".." stays there.
      if (!components.empty()) components.pop_back();
      continue;
    }
    std::optional<std::string> cut = CutComponent(piece, wildcards && last);
    if (!cut) {
      if (!last) return kPathNotFound;
      parsed.bad_last = true;
      cut = std::string(piece);
    }
    components.push_back(std::move(*cut));
  }
  return 0;
}

}  // namespace einricht

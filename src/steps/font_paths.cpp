// The path helpers of the font installation: text replacement, path parts and the directory
// levels an extracted font needs.
#include "steps/font_paths.h"

#include <string>

#include "platform/dos.h"
#include "services/file_queries.h"
#include "shared/program_state.h"
#include "shared/texts.h"

namespace einricht {

void ReplaceAll(std::string& text, std::string_view find, std::string_view replacement) {
  if (find.empty()) return;
  std::string result;
  std::string_view rest = text;
  for (std::size_t p = rest.find(find); p != std::string_view::npos; p = rest.find(find)) {
    result += rest.substr(0, p);
    result += replacement;
    rest.remove_prefix(p + find.size());
  }
  text = Cut(result + std::string(rest), kTextLength);
}

std::string DirectoryPart(std::string_view path) {
  return SplitPath(path).directory;
}

std::string ExtensionPart(std::string_view path) {
  return SplitPath(path).extension;
}

void CreateDirectoryLevels(std::string_view directory) {
  const std::string path = Cut(directory, kDirectoryPartLength);
  // Every level below the root, left to right; the root itself is never made. Unlike a fixed
  // table of backslash positions, this takes any depth that fits the directory part.
  bool first = true;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '\\') continue;
    if (first) {
      first = false;
      continue;
    }
    const std::string level = path.substr(0, i);
    if (DirectoryExists(level + "\\")) continue;
    IoStatus = static_cast<std::int16_t>(platform.dos->MakeDirectory(level));
    IoCheckSilent();
  }
}

}  // namespace einricht

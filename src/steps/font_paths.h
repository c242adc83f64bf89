// The path helpers of the font installation: text replacement, path parts and the directory
// levels an extracted font needs.
#pragma once

#include <string>
#include <string_view>

namespace einricht {

// Every occurrence of `find`, left to right, without rescanning what was put in; the result is
// cut to a text's length.
void ReplaceAll(std::string& text, std::string_view find, std::string_view replacement);
// The parts of the path as SplitPath cuts them: the directory part, the extension.
std::string DirectoryPart(std::string_view path);
std::string ExtensionPart(std::string_view path);
// Makes each missing level of the directory below its root; a failure ends the program.
void CreateDirectoryLevels(std::string_view directory);

}  // namespace einricht

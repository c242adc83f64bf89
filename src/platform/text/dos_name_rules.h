// The rule of one DOS path component in code page 437, shared by the host DOS services and the
// installer's own checks: the characters an 8.3 name may hold, upper case as DOS folds it, the
// cut of an over-long component, the key that tells two paths naming one entry, and the drive
// letter a path begins with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace einricht {

// Folds the ASCII letters only, as drive letters and the program's own names are compared.
constexpr char AsciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The drive letter of a path that begins with one and a colon ("c:X" is 'C'), folded as
// AsciiUpper but not checked to be a letter; nullopt when the path names no drive.
constexpr std::optional<char> DriveLetterOf(std::string_view path) {
  if (path.size() < 2 || path[1] != ':') return std::nullopt;
  return AsciiUpper(path[0]);
}

std::uint8_t DosUpper(std::uint8_t character);
std::string DosUpper(std::string_view name);

// Whether `name` (code page 437) is a whole 8.3 name as it stands: what CutComponent leaves
// unchanged.
bool IsEightThreeName(std::string_view name);
// A path component cut as DOS cuts it: the name before the dot to 8 characters, the extension
// after it to 3 ("LONGNAME1.TEXT" is "LONGNAME.TEX"; "A." is "A"). nullopt when the component
// cannot name an entry: empty name, a second dot, a character DOS refuses, or a wildcard where
// `wildcards` is false. "." and ".." are not components (resolved by the path).
std::optional<std::string> CutComponent(std::string_view component, bool wildcards);

// A path of components separated by backslashes as DOS names its entry: each component cut and
// in upper case (one that is no valid name kept whole), so two paths naming one entry give one
// text.
std::string DosPathKey(std::string_view path);

}  // namespace einricht

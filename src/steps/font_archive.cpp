// Reading the fields of PACK.DAT and judging whether an entry is safe to extract.
#include "steps/font_archive.h"

#include <algorithm>

#include "platform/text/dos_name_rules.h"
#include "shared/texts.h"
#include "steps/font_paths.h"

namespace einricht {

namespace {

// Assembled byte by byte, so the host's byte order and the field's alignment don't matter. A top
// byte of 0x80 or more gives a negative number, which FontEntrySound refuses.
std::int32_t ReadInt32(const std::uint8_t* field) {
  const std::uint32_t value =
      static_cast<std::uint32_t>(field[0]) | static_cast<std::uint32_t>(field[1]) << 8 |
      static_cast<std::uint32_t>(field[2]) << 16 | static_cast<std::uint32_t>(field[3]) << 24;
  return static_cast<std::int32_t>(value);
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return AsciiUpper(x) == AsciiUpper(y);
         });
}

// "." and ".." (and longer runs of dots, which some systems also read as parents).
bool OnlyDots(std::string_view name) {
  return !name.empty() && name.find_first_not_of('.') == std::string_view::npos;
}

}  // namespace

FontText ReadFontText(const std::uint8_t* field) {
  FontText result;
  std::uint8_t length = field[0];
  if (length > kFontTextLimit) {
    result.overlong = true;
    // Clipped so that the copy stays within the 80-byte field even when the length byte says 255;
    // the flag lets FontEntrySound refuse the entry.
    length = kFontTextLimit;
  }
  result.text.assign(reinterpret_cast<const char*>(field + 1), length);
  return result;
}

// The index must lie between 1 and kFontEntrySlots: 1 reads at byte 0, 2 at byte 88, while 0 would
// wrap the unsigned subtraction.
FontEntry FontEntryAt(const std::uint8_t* entry_area, std::uint32_t index) {
  const std::uint8_t* slot = entry_area + (index - 1) * kFontEntrySlotSize;
  FontEntry entry;
  entry.path = ReadFontText(slot);
  entry.offset = ReadInt32(slot + kFontEntryOffsetField);
  entry.size = ReadInt32(slot + kFontEntrySizeField);
  return entry;
}

std::uint16_t ReadFontCount(const std::uint8_t* field) {
  return static_cast<std::uint16_t>(field[0] | field[1] << 8);
}

std::string FontOutputPath(std::string_view stored_path, std::string_view base_path,
                           std::string_view replacement) {
  std::string path(stored_path);
  ReplaceAll(path, base_path, replacement);
  ReplaceAll(path, "\\\\", "\\");
  return path;
}

bool LiesInside(std::string_view path, std::string_view directory) {
  std::string prefix(directory);
  // The closing backslash keeps C:\FONTS2\X from counting as below C:\FONTS.
  if (prefix.empty() || prefix.back() != '\\') prefix += '\\';
  // A path equal to the prefix fails here too, so the rest has at least one character for back().
  if (path.size() <= prefix.size() || !SameIgnoringCase(path.substr(0, prefix.size()), prefix))
    return false;
  const std::string_view rest = path.substr(prefix.size());
  if (rest.back() == '\\' || rest.back() == '/') return false;
  std::size_t start = 0;
  while (start <= rest.size()) {
    // DOS takes the forward slash as a separator too.
    std::size_t end = rest.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = rest.size();
    const std::string_view name = rest.substr(start, end - start);
    if (OnlyDots(name)) return false;
    // Without the unsigned cast, letters above 0x7F could be negative and pass for control
    // characters.
    for (char c : name)
      if (c == ':' || static_cast<unsigned char>(c) < 0x20) return false;
    start = end + 1;
  }
  return true;
}

bool DosCanCreate(std::string_view path, std::string_view directory) {
  const std::size_t prefix = directory.size() + (directory.ends_with('\\') ? 0 : 1);
  // The min keeps substr from throwing when the path is shorter than the prefix.
  const std::string_view rest = path.substr(std::min(path.size(), prefix));
  // Only the backslash separates: the directory levels are made at backslashes alone, so a
  // slash is a character no name may hold.
  for (std::size_t start = 0; start <= rest.size();) {
    std::size_t end = rest.find('\\', start);
    if (end == std::string_view::npos) end = rest.size();
    if (!CutComponent(rest.substr(start, end - start), false)) return false;
    start = end + 1;
  }
  return true;
}

bool FontEntrySound(const FontEntry& entry, std::string_view output_path,
                    std::string_view target_directory, std::int32_t archive_size) {
  if (entry.path.overlong) return false;
  if (entry.offset < 0 || entry.size < 0) return false;
  // Added in 64 bits, since offset 2147483647 plus size 1 would overflow 32. An entry may end
  // exactly at the archive's end.
  if (static_cast<std::int64_t>(entry.offset) + entry.size > archive_size) return false;
  if (output_path.size() > kPathLength) return false;
  // LiesInside goes first: DosCanCreate skips the prefix by length alone and never compares it.
  return LiesInside(output_path, target_directory) && DosCanCreate(output_path, target_directory);
}

}  // namespace einricht

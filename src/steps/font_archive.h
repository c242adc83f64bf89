// The layout of the font archive PACK.DAT and the test that an archive is sound enough to
// extract: every entry's data within the file and every output path inside the target, one DOS
// can create.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace einricht {

// Little-endian throughout; texts are a length byte and 79 character positions.
constexpr std::uint32_t kFontEntrySlots = 744;
constexpr std::uint32_t kFontEntrySlotSize = 88;
constexpr std::uint32_t kFontEntryAreaSize = kFontEntrySlots * kFontEntrySlotSize;  // 65472
constexpr std::uint32_t kFontCountOffset = kFontEntryAreaSize;                      // 65472
constexpr std::uint32_t kFontCountSize = 2;
constexpr std::uint32_t kFontBasePathOffset = kFontCountOffset + kFontCountSize;  // 65474
constexpr std::uint32_t kFontTextFieldSize = 80;
constexpr std::uint32_t kFontDataStart = kFontBasePathOffset + kFontTextFieldSize;  // 65554
// Within a slot: the path, then the data offset and the data size, both signed 32-bit.
constexpr std::uint32_t kFontEntryOffsetField = kFontTextFieldSize;
constexpr std::uint32_t kFontEntrySizeField = kFontTextFieldSize + 4;
constexpr std::uint8_t kFontTextLimit = 79;

// A length-prefixed text field; `overlong` tells that its length byte claims more than 79.
struct FontText {
  std::string text;
  bool overlong = false;
};
FontText ReadFontText(const std::uint8_t* field);

struct FontEntry {
  FontText path;
  std::int32_t offset = 0;
  std::int32_t size = 0;
};
// Slot `index`, counted from 1, of the entry area.
FontEntry FontEntryAt(const std::uint8_t* entry_area, std::uint32_t index);
std::uint16_t ReadFontCount(const std::uint8_t* field);

// The stored path with the base path replaced by the target and doubled backslashes made
// single, before it is cut to a path's length.
std::string FontOutputPath(std::string_view stored_path, std::string_view base_path,
                           std::string_view replacement);

// Whether the path names an entry below the directory: the directory as its prefix (ignoring
// case), then names that are neither "." nor "..", without drive or control characters.
bool LiesInside(std::string_view path, std::string_view directory);

// Whether DOS can create the path below the directory (a path LiesInside it): every component
// a valid 8.3 name (after DOS's cut), none empty.
bool DosCanCreate(std::string_view path, std::string_view directory);

// Whether the entry can be extracted to its output path without writing anything outside the
// target directory or reading beyond the archive, to a path DOS can create.
bool FontEntrySound(const FontEntry& entry, std::string_view output_path,
                    std::string_view target_directory, std::int32_t archive_size);

}  // namespace einricht

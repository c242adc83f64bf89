// The font archive layout written out field by field.
#include "font_archive_writer.h"

#include <algorithm>

namespace einricht::tools {

namespace {

// Converts between a description of a font archive and its bytes, using fixed offsets and
// little-endian integers. Building fills a zeroed header slot by slot while appending each entry's
// data behind it, so the current length of the buffer is the next data offset. Parsing goes
// through the header alone and reports the stored numbers as they are, without checking them
// against the data.
constexpr std::size_t kSlots = 744;
// A slot is a length byte, 79 bytes of text and two 32-bit numbers at 80 and 84. The 744 slots
// take 744 * 88 = 65472 bytes, which is where the count begins.
constexpr std::size_t kSlotSize = 88;
constexpr std::size_t kCountAt = 65472;
constexpr std::size_t kBasePathAt = 65474;
constexpr std::size_t kDataAt = 65554;
constexpr std::size_t kTextLimit = 79;

void PutInt32(std::string& bytes, std::size_t at, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  // The lowest byte goes first: 65554 is 0x00010012 and becomes 12 00 01 00.
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
}

std::int32_t GetInt32(std::string_view bytes, std::size_t at) {
  std::uint32_t bits = 0;
  // Going through uint8_t keeps a byte of 0x80 or more from being sign-extended over the higher
  // bits.
  for (int i = 0; i < 4; ++i)
    bits |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + i])) << (8 * i);
  return static_cast<std::int32_t>(bits);
}

void PutText(std::string& bytes, std::size_t at, const std::string& text,
             std::optional<std::uint8_t> length) {
  // An override changes the length byte alone. The caller must have limited the text to 79 bytes,
  // or it would run into the fields behind it.
  bytes[at] = static_cast<char>(length.value_or(static_cast<std::uint8_t>(text.size())));
  std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at + 1));
}

std::string GetText(std::string_view bytes, std::size_t at, std::uint8_t& length) {
  length = static_cast<std::uint8_t>(bytes[at]);
  // A length byte of 200 is handed back as 200, but the text stops at 79 bytes.
  return std::string(bytes.substr(at + 1, std::min<std::size_t>(length, kTextLimit)));
}

}  // namespace

bool BuildFontArchive(const PackContents& contents, std::string& bytes, std::string& error) {
  if (contents.entries.size() > kSlots) {
    error = "more than 744 entries";
    return false;
  }
  if (contents.base_path.size() > kTextLimit) {
    error = "base path longer than 79 characters";
    return false;
  }
  bytes.assign(kDataAt, '\0');
  const std::uint16_t count = contents.count.value_or(static_cast<std::uint16_t>(contents.entries.size()));
  bytes[kCountAt] = static_cast<char>(count & 0xFF);
  bytes[kCountAt + 1] = static_cast<char>(count >> 8);
  PutText(bytes, kBasePathAt, contents.base_path, contents.base_path_length);
  for (std::size_t i = 0; i < contents.entries.size(); ++i) {
    const PackEntry& entry = contents.entries[i];
    if (entry.path.size() > kTextLimit) {
      error = "entry path longer than 79 characters: " + entry.path;
      return false;
    }
    const std::size_t slot = i * kSlotSize;
    PutText(bytes, slot, entry.path, entry.path_length);
    // The offset must be taken before the data is appended: with three bytes in the first entry,
    // the second defaults to 65557.
    PutInt32(bytes, slot + 80, entry.offset.value_or(static_cast<std::int32_t>(bytes.size())));
    PutInt32(bytes, slot + 84, entry.size.value_or(static_cast<std::int32_t>(entry.data.size())));
    bytes += entry.data;
  }
  return true;
}

bool ParseFontArchive(std::string_view bytes, ListedArchive& archive, std::string& error) {
  if (bytes.size() < kDataAt) {
    error = "shorter than the 65554-byte header";
    return false;
  }
  archive.count = static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[kCountAt]) |
                                             static_cast<std::uint8_t>(bytes[kCountAt + 1]) << 8);
  std::uint8_t length = 0;
  archive.base_path = GetText(bytes, kBasePathAt, length);
  archive.entries.clear();
  // A stored count of 745 stays in the archive's count, but reading stops after 744 slots, before
  // the count field itself.
  for (std::size_t i = 0; i < std::min<std::size_t>(archive.count, kSlots); ++i) {
    const std::size_t slot = i * kSlotSize;
    ListedEntry entry;
    entry.path = GetText(bytes, slot, entry.path_length);
    entry.offset = GetInt32(bytes, slot + 80);
    entry.size = GetInt32(bytes, slot + 84);
    archive.entries.push_back(entry);
  }
  return true;
}

}  // namespace einricht::tools

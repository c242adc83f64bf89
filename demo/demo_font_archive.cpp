// The font archive layout: 744 slots of 88 bytes (a length-prefixed path, the data offset and
// size, little-endian), the 2-byte entry count, the 80-byte base path, then the file data.
#include "demo/demo_font_archive.h"

#include <cstdint>

namespace einricht {
namespace {

constexpr std::size_t kSlotCount = 744;
constexpr std::size_t kSlotSize = 88;
constexpr std::size_t kEntryArea = kSlotCount * kSlotSize;
constexpr std::size_t kPathField = 80;
constexpr std::size_t kHeaderSize = kEntryArea + 2 + kPathField;

void PutLittleEndian(std::string& bytes, std::size_t at, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

void PutPath(std::string& bytes, std::size_t at, const std::string& path) {
  bytes[at] = static_cast<char>(path.size());
  bytes.replace(at + 1, path.size(), path);
}

}  // namespace

std::string MakeFontArchive(const std::string& base_path, const std::vector<ArchivedFont>& fonts) {
  if (base_path.size() >= kPathField || fonts.size() > kSlotCount) return {};
  for (const ArchivedFont& font : fonts)
    if (font.path.size() >= kPathField) return {};

  std::string bytes(kHeaderSize, '\0');
  PutLittleEndian(bytes, kEntryArea, static_cast<std::uint32_t>(fonts.size()), 2);
  PutPath(bytes, kEntryArea + 2, base_path);
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    const std::size_t slot = i * kSlotSize;
    PutPath(bytes, slot, fonts[i].path);
    PutLittleEndian(bytes, slot + 80, static_cast<std::uint32_t>(bytes.size()), 4);
    PutLittleEndian(bytes, slot + 84, static_cast<std::uint32_t>(fonts[i].data.size()), 4);
    bytes += fonts[i].data;
  }
  return bytes;
}

}  // namespace einricht

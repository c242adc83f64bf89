// The loader's checks of a DOS program file: its MZ header's sizes, or a .COM image's length.
#include "platform/host/engine/program_check.h"

namespace einricht {
namespace {

constexpr std::uint64_t kPageBytes = 512;
constexpr std::uint64_t kParagraphBytes = 16;
// A .COM image is loaded behind the 256 bytes of its program segment prefix, in one segment.
constexpr std::uint64_t kLargestComImage = 65536 - 256;
// Conventional memory, less the program segment prefix every program gets: the most a load
// image and its extra paragraphs can have.
constexpr std::uint64_t kLargestLoad = 640 * 1024 - 256;

std::uint64_t Word(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint8_t>(bytes[at]) |
         static_cast<std::uint64_t>(static_cast<std::uint8_t>(bytes[at + 1])) << 8;
}

}  // namespace

bool IsRunnableDosProgram(std::string_view start, std::uint64_t file_size) {
  const bool mz = start.size() >= 2 && (start.substr(0, 2) == "MZ" || start.substr(0, 2) == "ZM");
  if (!mz) return file_size >= 1 && file_size <= kLargestComImage;
  if (start.size() < kDosHeaderBytes || file_size < kDosHeaderBytes) return false;
  const std::uint64_t pages = Word(start, 4);
  const std::uint64_t relocations = Word(start, 6);
  const std::uint64_t header_bytes = Word(start, 8) * kParagraphBytes;
  const std::uint64_t extra_bytes = Word(start, 10) * kParagraphBytes;
  const std::uint64_t relocation_table = Word(start, 24);
  // The loader reads the header's pages whole: the last page's count is not its concern.
  const std::uint64_t paged_bytes = pages * kPageBytes;
  if (header_bytes >= paged_bytes || header_bytes >= file_size) return false;
  if (paged_bytes - header_bytes + extra_bytes > kLargestLoad) return false;
  return relocations == 0 || relocation_table + relocations * 4 <= file_size;
}

}  // namespace einricht

// Any bytes as an archived diskette image, through the conversion in its confined child: an
// answer always comes, a refusal names the format the bytes begin with, and a converted image
// holds what the FAT reader then reads through.
#include <string>

#include "fuzz/entries/fuzz_entries.h"
#include "fuzz/support/fuzz_world.h"
#include "platform/host/images/archived_image.h"

namespace einricht::fuzz {

int FuzzArchivedImage(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  RawImage raw;
  std::string why;
  const int converted = ConvertArchivedImage(bytes, raw, why);
  Require(converted == 0 || converted == 152, "converting answered " + std::to_string(converted));
  const std::string format = ArchivedFormatOf(bytes);
  if (converted != 0) {
    Require(raw.bytes.empty() && raw.unreadable.empty(), "a refusal kept an image");
    Require(format.empty() || why.rfind(format, 0) == 0 || why.find("libdsk") != std::string::npos,
            "a refusal that names no format: " + why);
    return 0;
  }
  Require(raw.bytes.size() <= 32 * 1024 * 1024, "an image larger than 32 MB");
  std::uint64_t end = 0;
  for (const ByteRange& range : raw.unreadable) {
    Require(range.start >= end && range.size > 0 && range.start + range.size <= raw.bytes.size(),
            "unreadable ranges out of order or beyond the image");
    end = range.start + range.size;
  }
  return FuzzFatImage(reinterpret_cast<const std::uint8_t*>(raw.bytes.data()), raw.bytes.size());
}

}  // namespace einricht::fuzz

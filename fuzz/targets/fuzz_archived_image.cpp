// libFuzzer's entry for the target archived_image.
#include "fuzz/entries/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return einricht::fuzz::FuzzArchivedImage(data, size);
}

// Decoding terminal input into DOS key codes, as a pure function: a table from byte sequences
// to keys that answers complete, partial or unknown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace einricht {

struct DecodedKey {
  enum class Status {
    kComplete,  // `codes` holds the key's codes, `length` bytes were used
    kPartial,   // the input may be the start of a longer sequence: wait a little for more
    kUnknown,   // `length` bytes form no key the program reads: drop them
  };
  Status status;
  std::size_t length = 0;
  std::vector<std::uint8_t> codes;  // one byte, or 0 and the scan code
};

// How bytes from 0x80 up are read when they form no UTF-8 character.
enum class HighBytes {
  kUtf8Only,  // dropped
  kLatin1,    // taken as ISO 8859-1 (a terminal in a non-UTF-8 locale)
  kLatin9,    // taken as ISO 8859-15: as Latin-1 where the two agree, else dropped
};

// input: raw bytes from the terminal (UTF-8 and escape sequences), at least one byte. A lone
// Esc or an unfinished sequence is partial; the caller that sees no more bytes within its short
// delay passes final = true: a lone Esc is then Esc, an unfinished sequence is dropped.
DecodedKey DecodeKey(std::string_view input, bool final,
                     HighBytes high_bytes = HighBytes::kUtf8Only);

}  // namespace einricht

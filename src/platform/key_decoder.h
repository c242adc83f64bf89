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

// input: raw bytes from the terminal (UTF-8 and escape sequences). A lone Esc is partial; the
// caller that sees no more bytes within its short delay passes final = true to take it as Esc.
DecodedKey DecodeKey(std::string_view input, bool final);

}  // namespace einricht

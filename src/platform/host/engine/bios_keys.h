// Keys as the setup reads them (one byte, or 0 and a scan code) turned into entries of the BIOS
// keyboard buffer, with the scan codes of the US layout, as a BIOS without a keyboard driver
// gives them.
#pragma once

#include <cstdint>

namespace einricht {

struct BiosKey {
  std::uint8_t ascii = 0;
  std::uint8_t scan = 0;
  bool operator==(const BiosKey&) const = default;
};

// `code` is the byte the setup reads; for an extended key it is 0 and `scan` its scan code.
BiosKey BiosKeyOf(std::uint8_t code, std::uint8_t scan = 0);

}  // namespace einricht

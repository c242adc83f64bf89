// The keys as DOS reads them: one byte for a plain key, a 0 and then the scan code for an
// extended one.
#pragma once

#include <cstdint>

namespace einricht {

enum Key : std::uint8_t {
  kCtrlA = 1,  // Ctrl-A to Ctrl-Z are 1 to 26
  kCtrlC = 3,
  kBackspace = 8,
  kTab = 9,
  kReturn = 13,
  kCtrlX = 24,
  kCtrlZ = 26,
  kEscape = 27,
  kSpace = 32,
};

// The first byte of an extended key.
constexpr std::uint8_t kExtendedKey = 0;

enum ScanCode : std::uint8_t {
  kScanF1 = 59,
  kScanF2,
  kScanF3,
  kScanF4,
  kScanF5,
  kScanF6,
  kScanF7,
  kScanF8,
  kScanF9,
  kScanF10,
  kScanHome = 71,
  kScanUp = 72,
  kScanPageUp = 73,
  kScanLeft = 75,
  kScanRight = 77,
  kScanEnd = 79,
  kScanDown = 80,
  kScanPageDown = 81,
  kScanInsert = 82,
  kScanDelete = 83,
};

}  // namespace einricht

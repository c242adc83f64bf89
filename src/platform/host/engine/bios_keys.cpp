// The US layout's scan codes for the keys a DOS program is given.
#include "platform/host/engine/bios_keys.h"

#include "platform/keys.h"

namespace einricht {
namespace {

// The keys of the US layout by their scan code, unshifted and shifted.
constexpr char kUnshifted[] =
    "\0\0"
    "1234567890-=\0\0"
    "qwertyuiop[]\0\0"
    "asdfghjkl;'`\0\\"
    "zxcvbnm,./";
constexpr char kShifted[] =
    "\0\0"
    "!@#$%^&*()_+\0\0"
    "QWERTYUIOP{}\0\0"
    "ASDFGHJKL:\"~\0|"
    "ZXCVBNM<>?";
constexpr std::uint8_t kSpaceScan = 0x39;

std::uint8_t ScanOfCharacter(std::uint8_t character) {
  if (character == kSpace) return kSpaceScan;
  for (std::size_t scan = 2; scan < sizeof kUnshifted - 1; ++scan) {
    if (static_cast<std::uint8_t>(kUnshifted[scan]) == character ||
        static_cast<std::uint8_t>(kShifted[scan]) == character) {
      return static_cast<std::uint8_t>(scan);
    }
  }
  return 0;
}

}  // namespace

BiosKey BiosKeyOf(std::uint8_t code, std::uint8_t scan) {
  switch (code) {
    case kExtendedKey:
      return {0, scan};
    case kBackspace:
      return {code, 0x0E};
    case kTab:
      return {code, 0x0F};
    case kReturn:
      return {code, 0x1C};
    case kEscape:
      return {code, 0x01};
    default:
      break;
  }
  // Ctrl and a letter: the letter's key.
  if (code >= kCtrlA && code <= kCtrlZ)
    return {code, ScanOfCharacter(static_cast<std::uint8_t>('a' + code - 1))};
  // Characters of code page 437 beyond ASCII have no key of their own: typed on the keypad with
  // Alt, they come without a scan code.
  if (code >= 0x20 && code < 0x7F) return {code, ScanOfCharacter(code)};
  return {code, 0};
}

}  // namespace einricht

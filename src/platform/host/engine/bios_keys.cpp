// The entries of the BIOS keyboard buffer for the keys a DOS program is given.
#include "platform/host/engine/bios_keys.h"

#include "platform/keys.h"

namespace einricht {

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

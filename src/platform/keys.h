// The keys as DOS reads them: one byte for a plain key, a 0 and then the scan code for an
// extended one; the scan codes of the BIOS for the US layout and for keys typed with Shift, Ctrl
// or Alt; and which of them the setup's own dialogs read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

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
  kScanShiftTab = 15,  // Tab's own key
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
  kScanShiftF1 = 84,  // to Shift-F10 at 93
  kScanCtrlF1 = 94,   // to Ctrl-F10 at 103
  kScanAltF1 = 104,   // to Alt-F10 at 113
  kScanCtrlLeft = 115,
  kScanCtrlRight = 116,
  kScanCtrlEnd = 117,
  kScanCtrlPageDown = 118,
  kScanCtrlHome = 119,
  kScanAlt1 = 120,  // Alt-1 to Alt-9, then Alt-0 at 129, Alt-- and Alt-=
  kScanCtrlPageUp = 132,
  kScanF11 = 133,
  kScanF12 = 134,
  kScanShiftF11 = 135,
  kScanShiftF12 = 136,
  kScanCtrlF11 = 137,
  kScanCtrlF12 = 138,
  kScanAltF11 = 139,
  kScanAltF12 = 140,
  kScanCtrlUp = 141,
  kScanCtrlDown = 145,
  kScanCtrlInsert = 146,
  kScanCtrlDelete = 147,
  kScanAltHome = 151,
  kScanAltUp = 152,
  kScanAltPageUp = 153,
  kScanAltLeft = 155,
  kScanAltRight = 157,
  kScanAltEnd = 159,
  kScanAltDown = 160,
  kScanAltPageDown = 161,
  kScanAltInsert = 162,
  kScanAltDelete = 163,
};

// The keys of the US layout by their scan code, unshifted and shifted, as the BIOS reads them.
inline constexpr char kUsLayoutUnshifted[] =
    "\0\0"
    "1234567890-=\0\0"
    "qwertyuiop[]\0\0"
    "asdfghjkl;'`\0\\"
    "zxcvbnm,./";
inline constexpr char kUsLayoutShifted[] =
    "\0\0"
    "!@#$%^&*()_+\0\0"
    "QWERTYUIOP{}\0\0"
    "ASDFGHJKL:\"~\0|"
    "ZXCVBNM<>?";
inline constexpr std::uint8_t kScanSpace = 0x39;

// The scan code of the key that types the ASCII character, shifted or not; 0 for none.
constexpr std::uint8_t ScanOfCharacter(std::uint8_t character) {
  if (character == kSpace) return kScanSpace;
  for (std::size_t scan = 2; scan < sizeof kUsLayoutUnshifted - 1; ++scan) {
    if (static_cast<std::uint8_t>(kUsLayoutUnshifted[scan]) == character ||
        static_cast<std::uint8_t>(kUsLayoutShifted[scan]) == character) {
      return static_cast<std::uint8_t>(scan);
    }
  }
  return 0;
}

// The modifiers a key is typed with, as bits (the order terminals count them in).
enum Modifier : std::uint8_t {
  kShift = 1,
  kAlt = 2,
  kCtrl = 4,
};

// The extended keys the BIOS tells apart by their modifiers: the scan code of each plain key,
// and with Shift, Ctrl and Alt. The BIOS looks at Alt first, then Ctrl, then Shift; where a
// modifier makes no key of its own (Shift and the cursor keys), the plain key comes.
struct ModifiedScans {
  std::uint8_t plain, shift, ctrl, alt;
};
inline constexpr ModifiedScans kModifiedScans[] = {
    {kScanF1, kScanShiftF1, kScanCtrlF1, kScanAltF1},
    {kScanF2, kScanShiftF1 + 1, kScanCtrlF1 + 1, kScanAltF1 + 1},
    {kScanF3, kScanShiftF1 + 2, kScanCtrlF1 + 2, kScanAltF1 + 2},
    {kScanF4, kScanShiftF1 + 3, kScanCtrlF1 + 3, kScanAltF1 + 3},
    {kScanF5, kScanShiftF1 + 4, kScanCtrlF1 + 4, kScanAltF1 + 4},
    {kScanF6, kScanShiftF1 + 5, kScanCtrlF1 + 5, kScanAltF1 + 5},
    {kScanF7, kScanShiftF1 + 6, kScanCtrlF1 + 6, kScanAltF1 + 6},
    {kScanF8, kScanShiftF1 + 7, kScanCtrlF1 + 7, kScanAltF1 + 7},
    {kScanF9, kScanShiftF1 + 8, kScanCtrlF1 + 8, kScanAltF1 + 8},
    {kScanF10, kScanShiftF1 + 9, kScanCtrlF1 + 9, kScanAltF1 + 9},
    {kScanF11, kScanShiftF11, kScanCtrlF11, kScanAltF11},
    {kScanF12, kScanShiftF12, kScanCtrlF12, kScanAltF12},
    {kScanHome, kScanHome, kScanCtrlHome, kScanAltHome},
    {kScanUp, kScanUp, kScanCtrlUp, kScanAltUp},
    {kScanPageUp, kScanPageUp, kScanCtrlPageUp, kScanAltPageUp},
    {kScanLeft, kScanLeft, kScanCtrlLeft, kScanAltLeft},
    {kScanRight, kScanRight, kScanCtrlRight, kScanAltRight},
    {kScanEnd, kScanEnd, kScanCtrlEnd, kScanAltEnd},
    {kScanDown, kScanDown, kScanCtrlDown, kScanAltDown},
    {kScanPageDown, kScanPageDown, kScanCtrlPageDown, kScanAltPageDown},
    {kScanInsert, kScanInsert, kScanCtrlInsert, kScanAltInsert},
    {kScanDelete, kScanDelete, kScanCtrlDelete, kScanAltDelete},
};

// The scan code of the extended key `plain` typed with `modifiers`; `plain` where the BIOS has
// none of its own.
constexpr std::uint8_t ModifiedScan(std::uint8_t plain, unsigned modifiers) {
  for (const ModifiedScans& key : kModifiedScans) {
    if (key.plain != plain) continue;
    if (modifiers & kAlt) return key.alt;
    if (modifiers & kCtrl) return key.ctrl;
    if (modifiers & kShift) return key.shift;
    return plain;
  }
  return plain;
}

// The scan code of Alt with the letter or digit (or - and =), as an extended key: the letter's
// own key, the digits' from kScanAlt1 on; 0 for a character that makes no Alt key.
constexpr std::uint8_t AltScan(std::uint8_t character) {
  if ((character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z'))
    return ScanOfCharacter(character);
  if (character >= '1' && character <= '9') return kScanAlt1 + (character - '1');
  if (character == '0') return kScanAlt1 + 9;
  if (character == '-') return kScanAlt1 + 10;
  if (character == '=') return kScanAlt1 + 11;
  return 0;
}

// Whether the setup's own dialogs read the extended key: F1 to F10 and the cursor keys, as the
// program was made for them. The others (F11, F12, every key the BIOS gives its own code with a
// modifier, Shift-Tab, Alt and a character) are typed for DOS programs only.
constexpr bool SetupReadsExtendedKey(std::uint8_t scan) {
  return (scan >= kScanF1 && scan <= kScanF10) || (scan >= kScanHome && scan <= kScanDelete);
}

// Drops the keys at the front of `buffer` (codes as the setup reads them, an extended key's scan
// code behind its 0) that only DOS programs read.
inline void DropKeysOnlyDosProgramsRead(std::deque<std::uint8_t>& buffer) {
  while (buffer.size() >= 2 && buffer[0] == kExtendedKey && !SetupReadsExtendedKey(buffer[1])) {
    buffer.pop_front();
    buffer.pop_front();
  }
}

}  // namespace einricht

// The table from terminal byte sequences to DOS key codes, and the decoder over it.
#include "platform/terminal/key_decoder.h"

#include <utility>

#include "platform/keys.h"
#include "platform/terminal/terminal_glyphs.h"
#include "platform/text/cp437.h"

namespace einricht {
namespace {

using Status = DecodedKey::Status;

// Longer escape sequences are garbage, not keys still arriving.
constexpr std::size_t kLongestSequence = 32;
// xterm's number of its "other keys" form, CSI 27 ; modifiers ; key ~.
constexpr int kOtherKeyForm = 27;

// Keys named by the final letter of a CSI or SS3 sequence (xterm, VT100, tmux). The lower-case
// arrows are rxvt's shifted (CSI) and control (SS3) ones.
constexpr std::pair<char, std::uint8_t> kLetterKeys[] = {
    {'A', kScanUp},  {'B', kScanDown}, {'C', kScanRight}, {'D', kScanLeft}, {'H', kScanHome},
    {'F', kScanEnd}, {'P', kScanF1},   {'Q', kScanF2},    {'R', kScanF3},   {'S', kScanF4},
    {'a', kScanUp},  {'b', kScanDown}, {'c', kScanRight}, {'d', kScanLeft},
};

// Keys named by the number of a CSI sequence ending in '~' (VT220, linux console, xterm) or in
// rxvt's '$', '^' and '@' for the modified forms. The linux console sends Shift-F1 to Shift-F8 as
// the VT220's F13 to F20.
struct NumberedKey {
  int number;
  std::uint8_t scan;
  unsigned modifiers;
};
constexpr NumberedKey kNumberedKeys[] = {
    {1, kScanHome, 0},     {2, kScanInsert, 0},   {3, kScanDelete, 0},   {4, kScanEnd, 0},
    {5, kScanPageUp, 0},   {6, kScanPageDown, 0}, {7, kScanHome, 0},     {8, kScanEnd, 0},
    {11, kScanF1, 0},      {12, kScanF2, 0},      {13, kScanF3, 0},      {14, kScanF4, 0},
    {15, kScanF5, 0},      {17, kScanF6, 0},      {18, kScanF7, 0},      {19, kScanF8, 0},
    {20, kScanF9, 0},      {21, kScanF10, 0},     {23, kScanF11, 0},     {24, kScanF12, 0},
    {25, kScanF1, kShift}, {26, kScanF2, kShift}, {28, kScanF3, kShift}, {29, kScanF4, kShift},
    {31, kScanF5, kShift}, {32, kScanF6, kShift}, {33, kScanF7, kShift}, {34, kScanF8, kShift},
};

DecodedKey Plain(std::uint8_t code, std::size_t length) {
  return {Status::kComplete, length, {code}};
}
DecodedKey Extended(std::uint8_t scan, std::size_t length) {
  return {Status::kComplete, length, {kExtendedKey, scan}};
}
DecodedKey Unknown(std::size_t length) {
  return {Status::kUnknown, length, {}};
}
DecodedKey Partial() {
  return {Status::kPartial, 0, {}};
}

// The modifiers of xterm's parameter (1 plus Shift 1, Alt 2, Ctrl 4, Meta 8); Meta is Alt's key.
unsigned ModifiersOf(int parameter) {
  if (parameter < 2) return 0;
  const unsigned bits = static_cast<unsigned>(parameter - 1);
  return (bits & (kShift | kAlt | kCtrl)) | ((bits & 8) != 0 ? kAlt : 0);
}

DecodedKey LetterKey(char letter, unsigned modifiers, std::size_t length) {
  if (letter == 'Z') return Extended(kScanShiftTab, length);  // back tab
  for (auto [final_letter, scan] : kLetterKeys)
    if (final_letter == letter) return Extended(ModifiedScan(scan, modifiers), length);
  return Unknown(length);
}

DecodedKey NumberedKeyOf(int number, unsigned modifiers, std::size_t length) {
  for (const NumberedKey& key : kNumberedKeys)
    if (key.number == number)
      return Extended(ModifiedScan(key.scan, key.modifiers | modifiers), length);
  return Unknown(length);
}

bool IsLetter(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Alt with a letter or digit: a key of its own.
DecodedKey AltKey(std::uint8_t character, std::size_t length) {
  const std::uint8_t scan = AltScan(character);
  if (scan == 0) return Unknown(length);
  return Extended(scan, length);
}

DecodedKey DecodeAscii(unsigned char byte);

// A key of xterm's modifyOtherKeys (CSI 27 ; modifiers ; code ~) or of the CSI u form (CSI
// code ; modifiers u): the key of the character `code` with the modifiers, as the BIOS has it.
DecodedKey OtherKey(int code, unsigned modifiers, std::size_t length) {
  if (code < 0 || code > 0x10FFFF) return Unknown(length);
  const bool ascii = code < 0x80;
  if ((modifiers & kAlt) != 0 && ascii && AltScan(static_cast<std::uint8_t>(code)) != 0)
    return AltKey(static_cast<std::uint8_t>(code), length);
  if ((modifiers & kCtrl) != 0 && IsLetter(code))
    return Plain(static_cast<std::uint8_t>(code & 0x1F), length);
  if ((modifiers & kShift) != 0 && code == kTab) return Extended(kScanShiftTab, length);
  if (ascii) {
    DecodedKey key = DecodeAscii(static_cast<unsigned char>(code));
    key.length = length;
    return key;
  }
  auto page = UnicodeToCp437(static_cast<char32_t>(code));
  if (page && *page >= 0x80) return Plain(*page, length);
  return Unknown(length);
}

DecodedKey Unfinished(std::string_view input, bool final) {
  if (final || input.size() > kLongestSequence) return Unknown(input.size());
  return Partial();
}

// input starts with ESC '['.
DecodedKey DecodeCsi(std::string_view input, bool final) {
  if (input.size() == 2) return Unfinished(input, final);
  if (input[2] == '[') {  // the linux console's F1 to F5
    if (input.size() == 3) return Unfinished(input, final);
    char letter = input[3];
    if (letter >= 'A' && letter <= 'E')
      return Extended(static_cast<std::uint8_t>(kScanF1 + letter - 'A'), 4);
    return Unknown(4);
  }
  bool private_marker = input[2] >= '<' && input[2] <= '?';
  std::size_t pos = 2;
  // The first three parameters, -1 where absent.
  int parameters[3] = {-1, -1, -1};
  std::size_t count = 0;
  for (; pos < input.size() && input[pos] >= 0x30 && input[pos] <= 0x3F; ++pos) {
    char c = input[pos];
    if (c == ';') {
      ++count;
    } else if (c >= '0' && c <= '9' && count < 3) {
      int& number = parameters[count];
      if (number < 10000000) number = (number < 0 ? 0 : number * 10) + (c - '0');
    }
  }
  // rxvt ends its shifted keys with '$'; other intermediates are skipped.
  while (pos < input.size() && input[pos] >= 0x20 && input[pos] <= 0x2F && input[pos] != '$') ++pos;
  if (pos == input.size()) return Unfinished(input, final);
  char last = input[pos];
  if (last != '$' && (last < 0x40 || last > 0x7E)) return Unknown(pos);  // broken off
  std::size_t length = pos + 1;
  if (private_marker) return Unknown(length);
  const unsigned modifiers = ModifiersOf(parameters[1]);
  if (last == '~' && parameters[0] == kOtherKeyForm && count >= 2)
    return OtherKey(parameters[2], modifiers, length);
  if (last == 'u') return OtherKey(parameters[0], modifiers, length);
  if (last == '~') return NumberedKeyOf(parameters[0], modifiers, length);
  if (last == '$') return NumberedKeyOf(parameters[0], kShift, length);
  if (last == '^') return NumberedKeyOf(parameters[0], kCtrl, length);
  if (last == '@') return NumberedKeyOf(parameters[0], kCtrl | kShift, length);
  if (parameters[0] > 1 && count == 0) return Unknown(length);  // a count, not a modifier form
  return LetterKey(last, last >= 'a' && last <= 'd' ? unsigned{kShift} : modifiers, length);
}

// input starts with ESC 'O'; alone, it is Alt and O.
DecodedKey DecodeSs3(std::string_view input, bool final) {
  std::size_t pos = 2;
  int modifier = -1;  // old xterm forms put it before the letter
  for (; pos < input.size() && ((input[pos] >= '0' && input[pos] <= '9') || input[pos] == ';');
       ++pos) {
    if (input[pos] == ';') {
      modifier = -1;
    } else if (modifier < 1000) {
      modifier = (modifier < 0 ? 0 : modifier * 10) + (input[pos] - '0');
    }
  }
  if (pos == input.size()) {
    if (final && pos == 2) return AltKey('O', 2);
    return Unfinished(input, final);
  }
  char last = input[pos];
  if (last < 0x40 || last > 0x7E) return Unknown(pos);
  if (last == 'M') return Plain(kReturn, pos + 1);  // keypad Enter
  return LetterKey(last, last >= 'a' && last <= 'd' ? unsigned{kCtrl} : ModifiersOf(modifier),
                   pos + 1);
}

// Esc and a letter or digit is that key with Alt, as terminals send it; Esc typed ahead of any
// other key is Esc, then that key.
DecodedKey DecodeEscape(std::string_view input, bool final) {
  if (input.size() == 1) return final ? Plain(kEscape, 1) : Partial();
  unsigned char next = static_cast<unsigned char>(input[1]);
  if (next == '[') return DecodeCsi(input, final);
  if (next == 'O') return DecodeSs3(input, final);
  if (IsLetter(next) || (next >= '0' && next <= '9')) return AltKey(next, 2);
  return Plain(kEscape, 1);
}

DecodedKey DecodeAscii(unsigned char byte) {
  if (byte == kReturn || byte == 10) return Plain(kReturn, 1);
  if (byte == 127 || byte == kBackspace) return Plain(kBackspace, 1);
  if ((byte >= kCtrlA && byte <= kCtrlZ) || (byte >= 0x20 && byte <= 0x7E)) return Plain(byte, 1);
  return Unknown(1);
}

DecodedKey DecodeHighByte(unsigned char byte, HighBytes high_bytes) {
  if (high_bytes == HighBytes::kLatin1 ||
      (high_bytes == HighBytes::kLatin9 && SameInLatin9(byte))) {
    auto code = UnicodeToCp437(byte);
    if (code && *code >= 0x80) return Plain(*code, 1);
  }
  return Unknown(1);
}

DecodedKey DecodeUtf8(std::string_view input, bool final, HighBytes high_bytes) {
  unsigned char lead = static_cast<unsigned char>(input[0]);
  std::size_t length = 0;
  char32_t character = 0;
  char32_t smallest = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, character = lead & 0x1F, smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, character = lead & 0x0F, smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, character = lead & 0x07, smallest = 0x10000;
  } else {
    return DecodeHighByte(lead, high_bytes);
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (k == input.size()) return final ? DecodeHighByte(lead, high_bytes) : Partial();
    unsigned char next = static_cast<unsigned char>(input[k]);
    if ((next & 0xC0) != 0x80) return DecodeHighByte(lead, high_bytes);
    character = (character << 6) | (next & 0x3F);
  }
  if (character < smallest) return Unknown(length);
  auto code = UnicodeToCp437(character);
  if (code && *code >= 0x80) return Plain(*code, length);
  return Unknown(length);
}

}  // namespace

DecodedKey DecodeKey(std::string_view input, bool final, HighBytes high_bytes) {
  if (input.empty()) return Partial();
  unsigned char first = static_cast<unsigned char>(input[0]);
  if (first == kEscape) return DecodeEscape(input, final);
  if (first < 0x80) return DecodeAscii(first);
  return DecodeUtf8(input, final, high_bytes);
}

}  // namespace einricht

// The table from terminal byte sequences to DOS key codes, and the decoder over it.
#include "platform/terminal/key_decoder.h"

#include <utility>

#include "platform/text/cp437.h"
#include "platform/keys.h"
#include "platform/terminal/terminal_glyphs.h"

namespace einricht {
namespace {

using Status = DecodedKey::Status;

// Longer escape sequences are garbage, not keys still arriving.
constexpr std::size_t kLongestSequence = 32;

// Keys named by the final letter of a CSI or SS3 sequence (xterm, VT100, tmux); modifier
// parameters are ignored. The lower-case arrows are rxvt's shifted (CSI) and control (SS3) ones.
constexpr std::pair<char, std::uint8_t> kLetterKeys[] = {
    {'A', kScanUp},  {'B', kScanDown}, {'C', kScanRight}, {'D', kScanLeft}, {'H', kScanHome},
    {'F', kScanEnd}, {'P', kScanF1},   {'Q', kScanF2},    {'R', kScanF3},   {'S', kScanF4},
    {'a', kScanUp},  {'b', kScanDown}, {'c', kScanRight}, {'d', kScanLeft},
};

// Keys named by the number of a CSI sequence ending in '~' (VT220, linux console, xterm) or in
// rxvt's '$', '^' and '@' for the modified forms.
constexpr std::pair<int, std::uint8_t> kNumberedKeys[] = {
    {1, kScanHome},     {2, kScanInsert}, {3, kScanDelete}, {4, kScanEnd}, {5, kScanPageUp},
    {6, kScanPageDown}, {7, kScanHome},   {8, kScanEnd},    {11, kScanF1}, {12, kScanF2},
    {13, kScanF3},      {14, kScanF4},    {15, kScanF5},    {17, kScanF6}, {18, kScanF7},
    {19, kScanF8},      {20, kScanF9},    {21, kScanF10},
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

DecodedKey LetterKey(char letter, std::size_t length, bool lower_case_allowed) {
  if (letter >= 'a' && !lower_case_allowed) return Unknown(length);
  for (auto [final_letter, scan] : kLetterKeys)
    if (final_letter == letter) return Extended(scan, length);
  return Unknown(length);
}

DecodedKey NumberedKey(int number, std::size_t length) {
  for (auto [key_number, scan] : kNumberedKeys)
    if (key_number == number) return Extended(scan, length);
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
  int number = -1;  // the first parameter, if any
  bool in_first = true;
  for (; pos < input.size() && input[pos] >= 0x30 && input[pos] <= 0x3F; ++pos) {
    char c = input[pos];
    if (c < '0' || c > '9') {
      in_first = false;
    } else if (in_first && number < 10000) {
      number = (number < 0 ? 0 : number * 10) + (c - '0');
    }
  }
  // rxvt ends its shifted keys with '$'; other intermediates are skipped.
  while (pos < input.size() && input[pos] >= 0x20 && input[pos] <= 0x2F && input[pos] != '$') ++pos;
  if (pos == input.size()) return Unfinished(input, final);
  char last = input[pos];
  if (last != '$' && (last < 0x40 || last > 0x7E)) return Unknown(pos);  // broken off
  std::size_t length = pos + 1;
  if (private_marker) return Unknown(length);
  if (last == '~' || last == '$' || last == '^' || last == '@') return NumberedKey(number, length);
  if (number > 1) return Unknown(length);  // a count, not a modifier form
  return LetterKey(last, length, true);
}

// input starts with ESC 'O'.
DecodedKey DecodeSs3(std::string_view input, bool final) {
  std::size_t pos = 2;
  while (pos < input.size() && ((input[pos] >= '0' && input[pos] <= '9') || input[pos] == ';'))
    ++pos;  // old xterm modifier forms
  if (pos == input.size()) return Unfinished(input, final);
  char last = input[pos];
  if (last < 0x40 || last > 0x7E) return Unknown(pos);
  if (last == 'M') return Plain(kReturn, pos + 1);  // keypad Enter
  return LetterKey(last, pos + 1, true);
}

DecodedKey DecodeEscape(std::string_view input, bool final) {
  if (input.size() == 1) return final ? Plain(kEscape, 1) : Partial();
  unsigned char next = static_cast<unsigned char>(input[1]);
  if (next == '[') return DecodeCsi(input, final);
  if (next == 'O') return DecodeSs3(input, final);
  // The program knows no Alt keys: Esc typed ahead of another key is Esc, then that key.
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

// Code page 437: the full table to Unicode (the glyphs of 0x01-0x1F and 0x7F included) and
// conversions between CP437 byte strings and UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace einricht {

char32_t Cp437ToUnicode(std::uint8_t byte);
// The glyph a screen shows for a cell's byte: a NUL cell as a blank, as screen dumps need.
char32_t Cp437Glyph(std::uint8_t byte);
// The CP437 byte of a Unicode character, if the page has one (byte 0 only for U+0000).
std::optional<std::uint8_t> UnicodeToCp437(char32_t character);

std::string Cp437ToUtf8(std::string_view cp437);
void AppendUtf8(std::string& out, char32_t character);
// Characters the page lacks become '?'.
std::string Utf8ToCp437(std::string_view utf8);
// The length of the well-formed UTF-8 character at the start of `bytes`; 0 when there is none
// (a stray byte, an overlong form, a surrogate, a code point above U+10FFFF, an empty view).
std::size_t Utf8CharacterLength(std::string_view bytes);

// The program's own texts are written in UTF-8 in the sources and used in CP437.
inline std::string Text(std::string_view utf8) {
  return Utf8ToCp437(utf8);
}

}  // namespace einricht

// How each code page 437 character is shown on a terminal: through Unicode where the locale is
// UTF-8, else in the locale's own bytes with ASCII for line and block characters.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace einricht {

// kLatin9 is ISO 8859-15: Latin-1 but for eight positions (the euro sign, the half, ...).
enum class TerminalCharset { kUtf8, kLatin1, kLatin9, kAscii };

// codeset: the locale's character set name, as nl_langinfo(CODESET) gives it.
TerminalCharset CharsetOfCodeset(std::string_view codeset);

// The bytes that show each CP437 byte in one terminal column.
using GlyphTable = std::array<std::string, 256>;
GlyphTable MakeGlyphTable(TerminalCharset charset);

// The ASCII stand-in of a CP437 byte (line characters become - | = +, letters lose accents).
char AsciiFallback(std::uint8_t byte);

// Whether a Latin-1 byte stands for the same character in ISO 8859-15.
bool SameInLatin9(unsigned char latin1);

}  // namespace einricht

#include "platform/terminal/terminal_glyphs.h"

#include <cctype>

#include "platform/text/cp437.h"

namespace einricht {
namespace {

// ASCII stand-ins for 0x80 to 0xFF, in table order.
constexpr std::string_view kUpperHalf =
    "CueaaaaceeeiiiAA"   // 0x80
    "EaAooouuyOUcLYPf"   // 0x90
    "aiounNao?--24!<>"   // 0xA0
    ":%#|++++++|+++++"   // 0xB0
    "++++-++++++++=++"   // 0xC0
    "+++++++++++#####"   // 0xD0
    "asGpSsutFTOd8fen"   // 0xE0
    "=+><()/~o..Vn2# ";  // 0xF0

// ASCII stand-ins for the glyphs of the control bytes 0x00 to 0x1F.
constexpr std::string_view kControlGlyphs = " @@****o#o#????*><|!PS#|^v><L-^v";

}  // namespace

// Dashes, underscores and case do not count, so utf8 and UTF-8 both match; an unlisted name gets
// kAscii.
TerminalCharset CharsetOfCodeset(std::string_view codeset) {
  std::string name;
  for (char c : codeset)
    if (c != '-' && c != '_')
      name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (name == "UTF8") return TerminalCharset::kUtf8;
  if (name == "ISO88591" || name == "LATIN1") return TerminalCharset::kLatin1;
  if (name == "ISO885915" || name == "LATIN9") return TerminalCharset::kLatin9;
  return TerminalCharset::kAscii;
}

char AsciiFallback(std::uint8_t byte) {
  if (byte < 0x20) return kControlGlyphs[byte];
  if (byte == 0x7F) return '^';
  if (byte < 0x80) return static_cast<char>(byte);
  // The table starts at 0x80, so 0x81 reads entry 1, a plain u.
  return kUpperHalf[byte - 0x80];
}

bool SameInLatin9(unsigned char latin1) {
  constexpr std::string_view kReplaced = "\xA4\xA6\xA8\xB4\xB8\xBC\xBD\xBE";
  return kReplaced.find(static_cast<char>(latin1)) == std::string_view::npos;
}

GlyphTable MakeGlyphTable(TerminalCharset charset) {
  GlyphTable table;
  for (int byte = 0; byte < 256; ++byte) {
    auto b = static_cast<std::uint8_t>(byte);
    char32_t unicode = Cp437ToUnicode(b);
    std::string& glyph = table[byte];
    if (b == 0 || b == 0xFF) {
      glyph.assign(1, ' ');  // NUL and the no-break space show as blanks everywhere
    } else if (charset == TerminalCharset::kUtf8) {
      AppendUtf8(glyph, unicode);
    } else if ((charset == TerminalCharset::kLatin1 ||
                (charset == TerminalCharset::kLatin9 && SameInLatin9(unicode))) &&
               unicode >= 0xA0 && unicode <= 0xFF) {
      glyph = std::string(1, static_cast<char>(unicode));
    } else {
      // Printable ASCII also comes through here and stays as it is, since the range above starts
      // at 0xA0. Byte 0xAB, the half, is 0xBD in Latin-1, but ISO 8859-15 has another character
      // there, so it becomes 2.
      glyph = std::string(1, AsciiFallback(b));
    }
  }
  return table;
}

}  // namespace einricht

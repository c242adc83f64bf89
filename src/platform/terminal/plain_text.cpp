// Plain text in the locale's charset.
#include "platform/terminal/plain_text.h"

#include <langinfo.h>
#include <locale.h>

#include <utility>

#include "platform/terminal/german_letters.h"
#include "platform/text/cp437.h"

namespace einricht {
namespace {

// The characters ISO 8859-15 has where Latin-1 has others.
constexpr std::pair<char32_t, char> kLatin9Own[] = {
    {U'€', '\xA4'}, {U'Š', '\xA6'}, {U'š', '\xA8'}, {U'Ž', '\xB4'},
    {U'ž', '\xB8'}, {U'Œ', '\xBC'}, {U'œ', '\xBD'}, {U'Ÿ', '\xBE'},
};

char32_t Decoded(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (bytes.size() == 1) return lead;
  char32_t code = lead & (0x7F >> bytes.size());
  for (std::size_t i = 1; i < bytes.size(); ++i)
    code = code << 6 | (static_cast<unsigned char>(bytes[i]) & 0x3F);
  return code;
}

// One character in a charset of single bytes; empty when it has none for it.
std::string InLatin(char32_t character, TerminalCharset charset) {
  if (character < 0xA0) return {};
  if (charset == TerminalCharset::kLatin9) {
    for (auto [own, byte] : kLatin9Own)
      if (own == character) return std::string(1, byte);
    if (character <= 0xFF && !SameInLatin9(static_cast<unsigned char>(character))) return {};
  }
  return character <= 0xFF ? std::string(1, static_cast<char>(character)) : std::string();
}

std::string InAscii(char32_t character) {
  const std::optional<std::uint8_t> cp437 = UnicodeToCp437(character);
  if (!cp437) return "?";
  std::string shown;
  for (char c : SpellOutGermanLetters(std::string(1, static_cast<char>(*cp437))))
    shown += static_cast<unsigned char>(c) < 0x80 ? c : AsciiFallback(static_cast<std::uint8_t>(c));
  return shown;
}

}  // namespace

// Through setlocale, put back at once: newlocale neither reads a locale found through LOCPATH
// right nor frees what it took for that path. The program itself keeps the C locale.
std::string LocaleCodeset() {
  const char* current = setlocale(LC_CTYPE, nullptr);
  const std::string kept = current != nullptr ? current : "C";
  std::string codeset;
  if (setlocale(LC_CTYPE, "") != nullptr) codeset = nl_langinfo(CODESET);
  setlocale(LC_CTYPE, kept.c_str());
  return codeset;
}

TerminalCharset LocaleCharset() {
  static const TerminalCharset charset = CharsetOfCodeset(LocaleCodeset());
  return charset;
}

std::string PlainText(std::string_view utf8, TerminalCharset charset) {
  if (charset == TerminalCharset::kUtf8) return std::string(utf8);
  std::string text;
  while (!utf8.empty()) {
    const std::size_t length = Utf8CharacterLength(utf8);
    if (length <= 1) {  // ASCII, or a byte that is no UTF-8
      text += utf8[0];
      utf8.remove_prefix(1);
      continue;
    }
    const char32_t character = Decoded(utf8.substr(0, length));
    utf8.remove_prefix(length);
    std::string latin =
        charset == TerminalCharset::kAscii ? std::string() : InLatin(character, charset);
    text += latin.empty() ? InAscii(character) : latin;
  }
  return text;
}

}  // namespace einricht

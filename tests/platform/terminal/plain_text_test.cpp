// Plain lines in the locale's charset: UTF-8 as written, Latin-1 and Latin-9 in their own bytes,
// anything else as an ASCII terminal's screen spells it.
#include "platform/terminal/plain_text.h"

#include <gtest/gtest.h>

#include <string>

namespace einricht {
namespace {

TEST(PlainTextTest, EachCharsetGetsItsOwnBytes) {
  using enum TerminalCharset;
  struct Case {
    TerminalCharset charset;
    std::string utf8, written;
  };
  const Case cases[] = {
      {kUtf8, "Epson° möglich ─", "Epson° möglich ─"},
      {kLatin1, "Epson° möglich ß", "Epson\xB0 m\xF6glich \xDF"},
      {kLatin9, "Epson° möglich 5 €", "Epson\xB0 m\xF6glich 5 \xA4"},
      // What the charset lacks is shown as the screens show it.
      {kLatin1, "5 € ─ ½", "5 ? - \xBD"},
      {kLatin9, "½", "2"},
      {kAscii, "Epson° möglich Größe Café ─ €", "Epson moeglich Groesse Cafe - ?"},
      // A path that is no UTF-8 keeps its bytes.
      {kLatin1, "C:\\M\xDCLLER", "C:\\M\xDCLLER"},
      {kAscii, "\xFF", "\xFF"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PlainText(c.utf8, c.charset), c.written)
        << c.utf8 << " in charset " << static_cast<int>(c.charset);
}

}  // namespace
}  // namespace einricht

// Messages and listings in the locale's charset.
#include "launch/messages.h"

#include <cstdio>

#include "platform/terminal/plain_text.h"
#include "platform/text/printable.h"

namespace einricht {

std::string MessageLine(std::string_view utf8) {
  return PlainText("einricht: " + EscapeControls(utf8) + "\n", LocaleCharset());
}

void Report(std::string_view utf8) {
  std::fputs(MessageLine(utf8).c_str(), stderr);
}

void PrintPlain(std::string_view utf8) {
  std::fputs(PlainText(utf8, LocaleCharset()).c_str(), stdout);
}

}  // namespace einricht

// What the program writes as plain lines rather than screens (standard error, --help,
// --list-printers, the warnings before the first screen), in the charset of the user's locale.
#pragma once

#include <string>
#include <string_view>

#include "platform/terminal/terminal_glyphs.h"

namespace einricht {

// The character set the environment's locale names (nl_langinfo(CODESET)); empty when it names
// none that is installed.
std::string LocaleCodeset();
TerminalCharset LocaleCharset();

// UTF-8 text for the charset: as it is under UTF-8; in the letters of ISO 8859-1 or -15 where
// the charset has them; everything else as an ASCII terminal's screen shows it (the German
// letters spelled out, the degree sign left out, other letters without their accents, '?' for
// what has no stand-in). Bytes that are no UTF-8 pass as they are.
std::string PlainText(std::string_view utf8, TerminalCharset charset);

}  // namespace einricht

// The program's plain messages and listings: one line a message, the program's name before it,
// control characters shown as escapes, everything in the charset of the user's locale.
#pragma once

#include <string>
#include <string_view>

namespace einricht {

// "einricht: TEXT" with its line end, ready to be written.
std::string MessageLine(std::string_view utf8);
// The message on standard error.
void Report(std::string_view utf8);
// Text for standard output (--help, --list-printers), in the locale's charset.
void PrintPlain(std::string_view utf8);

}  // namespace einricht

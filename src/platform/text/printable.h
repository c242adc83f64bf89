// Text from outside the program (key-script tokens, paths, option values) made safe to print on
// a terminal: control characters shown as escapes, and long values cut.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace einricht {

// `text` with every control character (C0, DEL, C1) and every byte that forms no UTF-8
// character written as \xNN; everything else as it is, backslashes included.
std::string EscapeControls(std::string_view text);

// A child program's output made safe for a terminal it does not own: as EscapeControls, but its
// lines (line feed, carriage return) and tabs kept.
std::string EscapeControlsKeepingLines(std::string_view text);

constexpr std::size_t kPrintableLength = 60;

// As EscapeControls, and cut to `limit` characters (an escape counts as one): the start and the
// end are kept around "...", since a token shows itself at its start and a path at its end.
std::string Printable(std::string_view text, std::size_t limit = kPrintableLength);

}  // namespace einricht

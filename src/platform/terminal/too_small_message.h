// The message a terminal smaller than 80x25 shows in place of the screen, fitted to its size.
#pragma once

#include <string>
#include <vector>

namespace einricht {

// The message for a terminal of this size, in code page 437, wrapped at blanks into lines of at
// most `columns` characters and cut to `rows` lines; a size figure is never split. With
// `spelled_out`, the German letters are spelled out before the lines are measured, as a
// terminal that cannot show them gets them.
std::vector<std::string> TooSmallMessage(int columns, int rows, bool spelled_out);

}  // namespace einricht

// The line editor: a label, then a field of underscores in which one line is typed or changed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace einricht {

constexpr std::size_t kTypingLimit = 44;

// Edits `text` in the field from the end of the label up to end_column - 1. Hands back the key
// that ended the editing: 13 (Return), 27 (Esc) or 68 (F10). Ctrl-C ends the program.
std::uint8_t EditLine(int column, int row, std::string_view label, std::string& text,
                      int end_column);

}  // namespace einricht

// The positioned and centred writes and the keyboard flush that every dialog uses.
#pragma once

#include <cstdint>
#include <string_view>

namespace einricht {

void WriteAt(int column, int row, std::string_view text);
void WriteCharacterAt(int column, int row, std::uint8_t character);
// Column 40 minus half the text's length, rounded down.
void WriteCentred(int row, std::string_view text);
// Writes the text, then a line end.
void WriteLine(std::string_view text);
// Reads and drops keys while one is waiting.
void FlushKeyboard();

}  // namespace einricht

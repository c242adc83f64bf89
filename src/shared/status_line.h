// The status line (row 24): one yellow message at a time.
#pragma once

#include <string_view>

namespace einricht {

// Writes the text on row 24 and puts the cursor back; leaves white on the start-up background.
void ShowStatus(std::string_view text);
// Blanks row 24; the cursor is left at column 1 of row 24.
void ClearStatus();

}  // namespace einricht

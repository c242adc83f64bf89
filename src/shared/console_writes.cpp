// Positioned and centred writes and the keyboard flush, shared by every dialog.
#include "shared/console_writes.h"

#include <string>

#include "shared/program_state.h"

namespace einricht {

void WriteAt(int column, int row, std::string_view text) {
  platform.console->MoveCursor(column, row);
  platform.console->Write(text);
}

void WriteCharacterAt(int column, int row, std::uint8_t character) {
  WriteAt(column, row, std::string(1, static_cast<char>(character)));
}

void WriteCentred(int row, std::string_view text) {
  // An 11-byte text starts at 40 - 5 = column 35. The length is made an int first so the
  // subtraction stays signed; from 80 bytes on, the column is 0 or less.
  WriteAt(40 - static_cast<int>(text.size()) / 2, row, text);
}

void WriteLine(std::string_view text) {
  platform.console->Write(text);
  platform.console->LineEnd();
}

void FlushKeyboard() {
  while (platform.console->KeyPressed()) platform.console->ReadKey();
}

}  // namespace einricht

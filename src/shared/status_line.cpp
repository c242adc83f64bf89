// The status line on row 24: one yellow message that leaves the cursor where it was.
#include "shared/status_line.h"

#include "shared/program_state.h"

namespace einricht {

namespace {
constexpr int kStatusRow = 24;
}

void ShowStatus(std::string_view text) {
  Console& console = *platform.console;
  const int column = console.CursorColumn();
  const int row = console.CursorRow();
  ClearStatus();
  console.HighVideo();
  console.SetTextColour(kYellow);
  console.MoveCursor(1, kStatusRow);
  console.Write(text);
  console.NormalVideo();
  console.SetTextColour(kWhite);
  console.MoveCursor(column, row);
}

void ClearStatus() {
  platform.console->MoveCursor(1, kStatusRow);
  platform.console->ClearToEndOfRow();
}

}  // namespace einricht

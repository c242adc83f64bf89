// The cursor shape through the video BIOS: the shape found at start is the one every ending
// brings back.
#include "shared/cursor.h"

#include "shared/program_state.h"

namespace einricht {

namespace {
// Bit 5 of the start line hides the cursor.
constexpr CursorShape kHiddenCursor{0x61, 0};
}  // namespace

void SaveCursorShape() {
  SavedCursorShape = platform.bios->ReadCursorShape();
  CursorShapeSaved = true;
}

void HideCursor() {
  platform.bios->SetCursorShape(kHiddenCursor);
}

void RestoreCursorShape() {
  platform.bios->SetCursorShape(SavedCursorShape);
}

}  // namespace einricht

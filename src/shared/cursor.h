// The text cursor's shape: saved once at start, hidden while boxes and lists show, restored.
#pragma once

namespace einricht {

void SaveCursorShape();
void HideCursor();  // start line 0x61, end line 0
void RestoreCursorShape();

}  // namespace einricht

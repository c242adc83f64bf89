// The program-wide values and their reset.
#include "shared/program_state.h"

#include "shared/texts.h"

namespace einricht {

Platform platform;
std::int16_t IoStatus = 0;
std::string CurrentFileName;
CursorShape SavedCursorShape;
bool CursorShapeSaved = false;
std::string ScreenReadingKeys = "the start";
std::string ScreenLacks;

// Leaves platform as set; the other starting values above are repeated here, so change both
// together.
void ResetProgramState() {
  IoStatus = 0;
  CurrentFileName.clear();
  SavedCursorShape = CursorShape{};
  CursorShapeSaved = false;
  ScreenReadingKeys = "the start";
  ScreenLacks.clear();
}

void SetCurrentFileName(std::string_view path) {
  // Cut builds a separate string before the assignment, so path may view CurrentFileName itself.
  CurrentFileName = Cut(path, kPathLength);
}

}  // namespace einricht

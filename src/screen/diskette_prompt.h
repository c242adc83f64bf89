// The diskette prompt: asks for a diskette by its label with the animated drive picture until
// its label file is in the drive's root or the user cancels.
#pragma once

#include <string>
#include <string_view>

namespace einricht {

// True when the diskette is in the drive, false when the user cancelled (Ctrl-X, Ctrl-C).
bool PromptForDiskette(char drive, std::string_view label);
bool DisketteLabelPresent(char drive, std::string_view name);
void AnimateDiskette(int x, int y);
void DrawDriveTop(int x, int y);
void DrawDriveFront(int x, int y);

}  // namespace einricht

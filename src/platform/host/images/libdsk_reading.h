// libdsk, where this build has it: the diskette an archived image holds, read sector by sector
// into a raw image. Run only in a confined child (processes/confined_child.h): libdsk crashes on
// damaged files.
#pragma once

namespace einricht {

// Whether this build has libdsk.
bool LibdskBuilt();

// Exit codes of ReadThroughLibdsk besides 0.
inline constexpr int kLibdskRefused = 2;  // its report ends in "error TEXT"
inline constexpr int kLibdskMissing = 3;

// Opens `path` through libdsk (`type` null: the driver its content tells libdsk; else that
// driver), writes the diskette as a raw image to `output`, and to `report` one line each:
// "driver NAME", "sectors SIZE COUNT", "unreadable N" for a sector that could not be read (its
// bytes zeros), and "end" - or, when it cannot, "error TEXT". Answers the child's exit code.
int ReadThroughLibdsk(const char* path, const char* type, int output, int report);

}  // namespace einricht

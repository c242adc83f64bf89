// The file and disk queries every step shares, and the silent fatal check.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace einricht {

// Whether an entry of any attribute matches the path or pattern (cut to 79). With at most one
// diskette drive a path starting with B answers false without a disk access. Sets IoStatus to 0.
bool PathExists(std::string_view path);
// Whether the directory that the path names (ending in a backslash) or that holds its last
// element exists; blanks are removed first, an empty path answers false.
bool DirectoryExists(std::string_view path);
// The size of an existing file; sets CurrentFileName; ends the program silently when the file
// cannot be opened, measured or closed.
std::int32_t FileSizeOf(std::string_view path);
// Free bytes on the path's drive ("X:..." names it, anything else the current drive); -1 for a
// drive that does not exist.
std::int32_t FreeDiskSpace(std::string_view path);
std::int32_t SmallerOf(std::int32_t a, std::int32_t b);
std::string NumberText(std::int32_t value);
// Reads one key and drops it (an extended key leaves its scan code waiting).
void WaitForKey();
// Returns when IoStatus is 0; otherwise reports it on the status line and ends the program.
void IoCheckSilent();

}  // namespace einricht

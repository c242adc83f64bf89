// The line a DOS program's mirrored screen shows once the program has shown nothing new for a
// while without waiting for a key: which program runs, for how long, and how to stop it.
#pragma once

#include <string>
#include <string_view>

namespace einricht {

inline constexpr int kSignOfLifeSeconds = 10;

// For the program at the DOS path `program`, running for `seconds`: code page 437, at most 80
// characters.
std::string SignOfLife(std::string_view program, int seconds);

}  // namespace einricht

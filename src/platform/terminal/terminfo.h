// Reading what the terminal offers from its terminfo entry, through the low-level layer of
// ncurses.
#pragma once

#include <string>

#include "platform/result.h"
#include "platform/terminal/terminal_frame.h"

namespace einricht {

// The entry of $TERM for standard output; fails when there is none usable.
Result<TerminalCapabilities> ReadTerminfo();

}  // namespace einricht

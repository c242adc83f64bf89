// Reading what the terminal offers from its terminfo entry, through the low-level layer of
// ncurses.
#pragma once

#include <string>

#include "platform/terminal/terminal_frame.h"

namespace einricht {

// The entry of $TERM for standard output; false with the reason when there is none usable.
bool ReadTerminfo(TerminalCapabilities& capabilities, std::string& problem);

}  // namespace einricht

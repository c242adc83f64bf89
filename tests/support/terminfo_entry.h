// Whether this machine knows a terminal type, so that tests of optional ones can skip cleanly.
#pragma once

#include <string>

namespace einricht::testing {

// True when the terminfo database holds an entry for the type (xterm-16color, for one, comes
// with Debian's ncurses-term alone).
bool TerminfoEntryPresent(const std::string& term);

}  // namespace einricht::testing

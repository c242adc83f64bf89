// Looks a terminal type up in the terminfo database, through the low-level layer of ncurses.
#include "support/terminfo_entry.h"

#include <unistd.h>

// Last: it defines a macro for every capability name.
#include <term.h>

namespace einricht::testing {

bool TerminfoEntryPresent(const std::string& term) {
  int error = 0;
  if (setupterm(term.c_str(), STDOUT_FILENO, &error) != 0) return false;
  del_curterm(cur_term);
  return true;
}

}  // namespace einricht::testing

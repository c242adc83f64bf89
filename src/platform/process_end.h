// The one way the program ends before its entry returns: EndProcess unwinds to main, which
// restores the terminal, records the exit code and leaves with it.
#pragma once

namespace einricht {

struct ProcessEnd {
  int exit_code;
};

[[noreturn]] inline void EndProcess(int exit_code) {
  throw ProcessEnd{exit_code};
}

}  // namespace einricht

// The one way the program ends before its entry returns: EndProcess unwinds to main, which
// restores the terminal, records the exit code and leaves with it.
#pragma once

#include <string>
#include <utility>

namespace einricht {

struct ProcessEnd {
  int exit_code;
  // One line for standard error, written once the terminal is restored; empty: none.
  std::string report;
};

[[noreturn]] inline void EndProcess(int exit_code, std::string report = {}) {
  throw ProcessEnd{exit_code, std::move(report)};
}

}  // namespace einricht

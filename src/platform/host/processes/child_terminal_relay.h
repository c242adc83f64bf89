// A child on a pseudo-terminal of its own that we relay: what it prints passes through us (so it
// can be recorded), the keys typed on our terminal reach it, and it sees the modes and size our
// terminal had when it was found.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "platform/host/files/descriptors.h"

namespace einricht {

struct PseudoTerminal {
  Descriptor master;
  std::string slave;  // the path the child opens as its terminal
};

// Opens one with the modes and the size of the terminal on `like_fd`; false when it cannot.
bool OpenPseudoTerminal(int like_fd, PseudoTerminal& terminal);

enum class RelayEnd {
  kEnded,      // `status` holds how
  kTimedOut,   // the deadline came first; the child still runs
  kCancelled,  // Ctrl-C was typed; the child still runs
};

// Relays between the pseudo-terminal and our terminal (`input_fd`, raw for the while; `output`
// gets what the child printed) until the child has ended, then drains what it left. `status` as
// waitpid gives it.
RelayEnd RelayUntilEnd(pid_t child, PseudoTerminal& terminal, int input_fd,
                       const std::function<void(std::string_view)>& output,
                       std::chrono::steady_clock::time_point deadline, int& status);

}  // namespace einricht

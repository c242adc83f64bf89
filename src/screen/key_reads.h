// Key reads for the screens that give Ctrl-C no meaning of their own: there it is the user's
// way out, the cancel that clears the screen and ends with exit code 2.
#pragma once

#include <cstdint>

#include "platform/keys.h"

namespace einricht {

// Reads one key code; Ctrl-C ends the program through AbortByUser.
std::uint8_t ReadKeyOrCancel();

// One key as the dialogs take it: a plain code, or an extended key's scan code.
struct KeyStroke {
  bool extended = false;
  std::uint8_t code = 0;
};
// Reads one key; for the 0 of an extended key, its scan code too, which is never a Ctrl-C.
// Ctrl-C ends the program through AbortByUser.
KeyStroke ReadKeyStroke();

}  // namespace einricht

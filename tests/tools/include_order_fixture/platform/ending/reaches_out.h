// The ending registry, which every part of platform/ includes, reaching into an implementation:
// what the check must refuse.
#pragma once

#include "platform/terminal/terminal_mode.h"

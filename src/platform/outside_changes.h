// The points at which the world outside the program may change under it: the user acts while a
// key or a pause is awaited, a child program runs. What the host layer learnt of its directories
// holds only until the next such point.
#pragma once

#include <cstdint>

namespace einricht {

// Called by the consoles at each key read and wait, and by the DOS services after a child ran.
void MarkOutsideChangePoint();

// How many such points have passed since the program started.
std::uint64_t OutsideChangePoints();

}  // namespace einricht

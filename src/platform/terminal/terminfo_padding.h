// The delays a terminfo string asks for (`$<5>`, `$<100/>`, `$<2*>`): honoured or dropped as the
// low-level layer of ncurses does when it writes the string, so that no delay is ever printed.
#pragma once

#include <string>
#include <string_view>

namespace einricht {

// What the terminal's entry and line say about delays.
struct PaddingRule {
  // Delays that are not mandatory (no `/`) are wanted: the terminal has no flow control (`xon`)
  // and the line is at least as fast as its padding baud rate (`pb`), and NCURSES_NO_PADDING is
  // not set.
  bool normal_delays = false;
  bool pad_characters = true;  // false: the terminal takes none (`npc`)
  char pad = '\0';             // `pad`, else NUL
  long baud = 0;               // the line's output speed in bits per second
};

// The string with each delay replaced by the pad characters that fill it at the line's speed
// (tenths of a millisecond, times `lines_affected` where it says `*`), or by nothing where the
// delay is not wanted. A terminal without pad characters would be waited for instead; none
// whose entry delays a string einricht writes is known, and a frame is written at once, so such
// a delay is dropped. A `$` that begins no delay stays as it is.
std::string WithPadding(std::string_view capability, const PaddingRule& rule,
                        int lines_affected = 1);

}  // namespace einricht

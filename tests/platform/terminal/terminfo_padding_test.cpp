// Terminfo delays as ncurses' tputs treats them: dropped where the terminal needs none, pad
// characters where it does, never printed.
#include "platform/terminal/terminfo_padding.h"

#include <gtest/gtest.h>

#include <string>

namespace einricht {
namespace {

TEST(TerminfoPaddingTest, DelaysAreHonouredOrDroppedNeverPrinted) {
  // In order: whether delays are wanted, whether the terminal has pad characters, which one it
  // uses, and the baud rate.
  const PaddingRule flow_control{false, true, '\0', 9600};  // xon, as vt100 says
  const PaddingRule slow_line{true, true, '\0', 9600};      // no xon, at or above pb
  const PaddingRule own_pad{true, true, '\x7f', 9600};
  const PaddingRule no_pad_characters{true, false, '\0', 9600};
  struct Case {
    const char* what;
    std::string capability;
    PaddingRule rule;
    int lines;
    std::string written;
  };
  // The number of pad characters is milliseconds * baud / 9000, rounded down: 50 ms at 9600 give
  // 53, 10 ms give 10, 1.5 ms give 1. A * multiplies by the lines affected, so 2 ms for 25 lines
  // are 50 ms. A / sends the delay even where none is wanted, but not without pad characters. In
  // "$$<5>b" the first dollar takes the second along, so no delay is read. The NULs are added as
  // std::string because a literal would end at the first one.
  const Case cases[] = {
      {"vt100's cup", "\x1b[5;10H$<5>", flow_control, 1, "\x1b[5;10H"},
      {"vt100's clear", "\x1b[H\x1b[J$<50>", flow_control, 1, "\x1b[H\x1b[J"},
      {"in the middle", "\x1b[m\x0f$<2>\x1b[7m", flow_control, 1, "\x1b[m\x0f\x1b[7m"},
      {"mandatory under flow control", "\x0c$<10/>", flow_control, 1,
       "\x0c" + std::string(10, '\0')},
      {"wanted: 50 ms at 9600 baud", "X$<50>", slow_line, 1, "X" + std::string(53, '\0')},
      {"tenths", "X$<1.5>", slow_line, 1, "X" + std::string(1, '\0')},
      {"per line affected", "X$<2*>", slow_line, 25, "X" + std::string(53, '\0')},
      {"both marks", "X$<2*/>", flow_control, 25, "X" + std::string(53, '\0')},
      {"the terminal's pad character", "X$<50>", own_pad, 1, "X" + std::string(53, '\x7f')},
      {"a terminal without pad characters", "X$<50/>", no_pad_characters, 1, "X"},
      {"zero", "X$<0/>", slow_line, 1, "X"},
      {"no delay: a dollar", "a$b", slow_line, 1, "a$b"},
      {"no delay: no digit", "a$<x>", slow_line, 1, "a$<x>"},
      {"no delay: never closed", "a$<5", slow_line, 1, "a$<5"},
      {"a dollar and what follows it", "$$<5>b", flow_control, 1, "$$<5>b"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WithPadding(c.capability, c.rule, c.lines), c.written) << c.what;
}

}  // namespace
}  // namespace einricht

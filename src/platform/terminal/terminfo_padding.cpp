// Terminfo delays, read as ncurses' tputs reads them.
#include "platform/terminal/terminfo_padding.h"

namespace einricht {
namespace {

bool Digit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::string WithPadding(std::string_view capability, const PaddingRule& rule, int lines_affected) {
  std::string out;
  std::size_t i = 0;
  const auto at = [&capability](std::size_t k) {
    return k < capability.size() ? capability[k] : '\0';
  };
  while (i < capability.size()) {
    if (capability[i] != '$') {
      out += capability[i++];
      continue;
    }
    // A '$' that opens no delay goes out with the character after it, as tputs sends them.
    if (at(i + 1) != '<') {
      out.append(capability.substr(i, 2));
      i += 2;
      continue;
    }
    const std::size_t close = capability.find('>', i + 2);
    if (close == std::string_view::npos || !(Digit(at(i + 2)) || at(i + 2) == '.')) {
      out += "$<";
      i += 2;
      continue;
    }
    i += 2;
    long tenths = 0;  // of a millisecond
    while (Digit(at(i))) tenths = tenths * 10 + (capability[i++] - '0');
    tenths *= 10;
    if (at(i) == '.') {
      ++i;
      if (Digit(at(i))) tenths += capability[i++] - '0';
      while (Digit(at(i))) ++i;
    }
    bool mandatory = false;
    for (; at(i) == '*' || at(i) == '/'; ++i) {
      if (at(i) == '*') tenths *= lines_affected;
      if (at(i) == '/') mandatory = true;
    }
    // What is left up to the '>' (nothing, in an entry tic accepts) is passed over with it.
    i = close + 1;
    if (tenths > 0 && (mandatory || rule.normal_delays) && rule.pad_characters) {
      // As ncurses counts them: nine bits of line time a character.
      const long count = tenths / 10 * rule.baud / 9000;
      out.append(static_cast<std::size_t>(count > 0 ? count : 0), rule.pad);
    }
  }
  return out;
}

}  // namespace einricht

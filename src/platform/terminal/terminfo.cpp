// The terminal's capabilities, read from its terminfo entry.
#include "platform/terminal/terminfo.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/text/printable.h"

// Last: it defines a macro for every capability name.
#include <term.h>

namespace einricht {
namespace {

constexpr int kOutput = STDOUT_FILENO;

std::string Capability(const char* name, std::string fallback) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return fallback;
  return value;
}

}  // namespace

// Everything is copied out, so nothing of the library is needed afterwards.
Result<TerminalCapabilities> ReadTerminfo() {
  int error = 0;
  if (setupterm(nullptr, kOutput, &error) != 0) {
    const char* term = std::getenv("TERM");
    return Failed("the terminal type \"" + Printable(term ? term : "") + "\" is unknown");
  }
  char* cup = tigetstr("cup");
  if (cup == nullptr || cup == reinterpret_cast<char*>(-1)) {
    del_curterm(cur_term);
    return Failed("the terminal cannot place the cursor");
  }
  TerminalCapabilities capabilities;
  TerminalCapabilities ansi = AnsiCapabilities(8);
  std::string setaf = Capability("setaf", "");
  std::string setab = Capability("setab", "");
  int colours = tigetnum("colors");
  capabilities.colours = setaf.empty() || setab.empty() || colours < 0 ? 0 : colours;
  capabilities.reset = Capability("sgr0", ansi.reset);
  capabilities.bold = Capability("bold", "");
  capabilities.reverse = Capability("rev", "");
  capabilities.clear = Capability("clear", ansi.clear);
  capabilities.hide_cursor = Capability("civis", "");
  capabilities.show_cursor = Capability("cnorm", "");
  // Worked out while the entry is loaded: every position and colour the frames need.
  std::vector<std::string> moves;
  for (int row = 0; row < kScreenRows; ++row)
    for (int column = 0; column < kScreenColumns; ++column)
      moves.push_back(tiparm(cup, row, column));
  capabilities.move = [moves](int row, int column) { return moves[row * kScreenColumns + column]; };
  std::vector<std::string> foregrounds, backgrounds;
  for (int colour = 0; colour < 16; ++colour) {
    bool usable = colour < capabilities.colours;
    foregrounds.push_back(usable ? tiparm(setaf.c_str(), colour) : "");
    backgrounds.push_back(usable ? tiparm(setab.c_str(), colour) : "");
  }
  capabilities.foreground = [foregrounds](int colour) { return foregrounds[colour]; };
  capabilities.background = [backgrounds](int colour) { return backgrounds[colour]; };
  del_curterm(cur_term);
  return capabilities;
}

}  // namespace einricht

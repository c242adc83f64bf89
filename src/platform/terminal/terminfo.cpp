// The terminal's capabilities, read from its terminfo entry.
#include "platform/terminal/terminfo.h"

#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/terminal/terminfo_padding.h"
#include "platform/text/printable.h"

// Last: it defines a macro for every capability name.
#include <term.h>

namespace einricht {
namespace {

constexpr int kOutput = STDOUT_FILENO;

bool Present(const char* value) {
  return value != nullptr && value != reinterpret_cast<const char*>(-1);
}

// The line's output speed in bits per second; 0 where it cannot be told.
long OutputBaud() {
  termios modes{};
  if (tcgetattr(kOutput, &modes) != 0) return 0;
  constexpr std::pair<speed_t, long> kSpeeds[] = {
      {B50, 50},           {B75, 75},           {B110, 110},         {B134, 134},
      {B150, 150},         {B200, 200},         {B300, 300},         {B600, 600},
      {B1200, 1200},       {B1800, 1800},       {B2400, 2400},       {B4800, 4800},
      {B9600, 9600},       {B19200, 19200},     {B38400, 38400},     {B57600, 57600},
      {B115200, 115200},   {B230400, 230400},   {B460800, 460800},   {B921600, 921600},
      {B1000000, 1000000}, {B2000000, 2000000}, {B4000000, 4000000},
  };
  const speed_t speed = cfgetospeed(&modes);
  for (auto [constant, baud] : kSpeeds)
    if (constant == speed) return baud;
  return 0;
}

// As ncurses' tputs decides it for the entry loaded.
PaddingRule PaddingOfTerminal() {
  PaddingRule rule;
  rule.baud = OutputBaud();
  const int padding_baud = tigetnum("pb");  // -1 when absent, which ncurses counts as met
  rule.normal_delays = tigetflag("xon") <= 0 && padding_baud != 0 && rule.baud >= padding_baud &&
                       std::getenv("NCURSES_NO_PADDING") == nullptr;
  rule.pad_characters = tigetflag("npc") <= 0;
  const char* pad = tigetstr("pad");
  if (Present(pad) && *pad != '\0') rule.pad = *pad;
  return rule;
}

std::string Capability(const char* name, std::string fallback) {
  char* value = tigetstr(name);
  return Present(value) ? value : fallback;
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
  if (!Present(cup)) {
    del_curterm(cur_term);
    return Failed("the terminal cannot place the cursor");
  }
  TerminalCapabilities capabilities;
  TerminalCapabilities ansi = AnsiCapabilities(8);
  // Each string as it is written, its delays honoured or dropped (after its parameters).
  const PaddingRule padding = PaddingOfTerminal();
  const auto written = [&padding](const std::string& text) { return WithPadding(text, padding); };
  std::string setaf = Capability("setaf", "");
  std::string setab = Capability("setab", "");
  int colours = tigetnum("colors");
  capabilities.colours = setaf.empty() || setab.empty() || colours < 0 ? 0 : colours;
  capabilities.reset = written(Capability("sgr0", ansi.reset));
  capabilities.bold = written(Capability("bold", ""));
  capabilities.reverse = written(Capability("rev", ""));
  capabilities.clear = written(Capability("clear", ansi.clear));
  capabilities.hide_cursor = written(Capability("civis", ""));
  capabilities.show_cursor = written(Capability("cnorm", ""));
  // Worked out while the entry is loaded: every position and colour the frames need.
  std::vector<std::string> moves;
  for (int row = 0; row < kMostRows; ++row)
    for (int column = 0; column < kScreenColumns; ++column)
      moves.push_back(written(tiparm(cup, row, column)));
  capabilities.move = [moves](int row, int column) { return moves[row * kScreenColumns + column]; };
  std::vector<std::string> foregrounds, backgrounds;
  for (int colour = 0; colour < 16; ++colour) {
    bool usable = colour < capabilities.colours;
    foregrounds.push_back(usable ? written(tiparm(setaf.c_str(), colour)) : "");
    backgrounds.push_back(usable ? written(tiparm(setab.c_str(), colour)) : "");
  }
  capabilities.foreground = [foregrounds](int colour) { return foregrounds[colour]; };
  capabilities.background = [backgrounds](int colour) { return backgrounds[colour]; };
  del_curterm(cur_term);
  return capabilities;
}

}  // namespace einricht

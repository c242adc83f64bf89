// Drawing the screen model on a terminal: the control strings of the terminal worked out once,
// and each frame built as one string holding only what changed since the last one.
#pragma once

#include <array>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/terminal/terminal_glyphs.h"
#include "platform/text_screen.h"

namespace einricht {

// What the terminal offers, as its terminfo entry (or plain ANSI) describes it.
struct TerminalCapabilities {
  int colours = 8;  // 0: none
  std::string reset, bold, reverse, clear, hide_cursor, show_cursor;
  std::function<std::string(int row, int column)> move;           // counted from 0
  std::function<std::string(int colour)> foreground, background;  // ANSI colour numbers
};

// ECMA-48 sequences, which every terminal the program meets understands.
TerminalCapabilities AnsiCapabilities(int colours);

// DOS colours in ANSI order: 1 blue is ANSI 4, 3 cyan is ANSI 6, 6 brown is ANSI 3.
int AnsiColour(int dos_colour);

struct TerminalControls {
  // Sets a DOS attribute from any previous state.
  std::array<std::string, 256> attribute;
  // Moves the cursor to a cell of kMostRows rows; index (row - 1) * kScreenColumns + (column - 1).
  std::vector<std::string> move;
  std::string reset, clear, hide_cursor, show_cursor;
  // Sets back what a child may have changed and the frames rely on: the main screen, no mouse
  // reports, autowrap, the whole screen as scroll region, origin and insert mode off, cursor
  // keys and keypad in their normal modes, the ASCII character set, plain colours.
  std::string child_modes_reset;
};

// Without colour (NO_COLOR, or a terminal without colours) a background other than black is
// shown reversed and a bright foreground bold, so that highlights stay visible.
TerminalControls MakeControls(const TerminalCapabilities& capabilities, bool colour);

// What the terminal shows at present.
struct ShownScreen {
  bool valid = false;  // false: unknown, the next frame clears and draws everything
  TallPage cells{};
  int rows = 0;
  int column = 1, row = 1;
  bool cursor_visible = true;
};

// The bytes that bring the terminal from `shown` to the page (rows of kScreenColumns cells, at
// most kMostRows) with the cursor at (column, row); empty when nothing changed. Updates `shown`.
std::string DrawFrame(std::span<const Cell> page, int column, int row, bool cursor_visible,
                      const TerminalControls& controls, const GlyphTable& glyphs,
                      ShownScreen& shown);

}  // namespace einricht

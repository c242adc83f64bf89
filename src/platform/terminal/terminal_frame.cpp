/*
 * Turns the screen model into bytes for a terminal, sending only the cells that differ from what
 * is already shown. MakeControls expands a terminal's capabilities into one string per attribute
 * and per cell position, and DrawFrame looks these up while it compares the page with ShownScreen.
 * Nothing here writes to the terminal: DrawFrame records its bytes as shown before they are sent,
 * so the caller has to send each frame whole and in order, or clear ShownScreen::valid.
 */
#include "platform/terminal/terminal_frame.h"

namespace einricht {
namespace {

std::string Csi(const std::string& parameters, char final) {
  return "\x1b[" + parameters + final;
}

// Begins with a reset, so that bold or reverse from an earlier attribute cannot linger. Bit 7 is
// dropped. With 16 colours 0x1E gives foreground 3 + 8 = 11 and background 4; with 8 colours it
// gives bold, foreground 3 and background 4.
std::string AttributeString(std::uint8_t attribute, const TerminalCapabilities& capabilities,
                            bool colour) {
  int foreground = attribute & 0x0F;
  int background = (attribute >> 4) & 0x07;
  bool bright = foreground >= 8;
  std::string text = capabilities.reset;
  if (!colour || capabilities.colours < 8) {
    if (bright) text += capabilities.bold;
    if (background != 0) text += capabilities.reverse;
    return text;
  }
  if (capabilities.colours >= 16) {
    text += capabilities.foreground(AnsiColour(foreground & 7) + (bright ? 8 : 0));
  } else {
    if (bright) text += capabilities.bold;
    text += capabilities.foreground(AnsiColour(foreground & 7));
  }
  text += capabilities.background(AnsiColour(background));
  return text;
}

}  // namespace

int AnsiColour(int dos_colour) {
  // The table swaps bits 0 and 2; bit 3, the brightness, passes unchanged, so 12 becomes 1 + 8 =
  // 9.
  static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kAnsi[dos_colour & 7] + (dos_colour & 8);
}

TerminalCapabilities AnsiCapabilities(int colours) {
  TerminalCapabilities capabilities;
  capabilities.colours = colours;
  capabilities.reset = Csi("0", 'm');
  capabilities.bold = Csi("1", 'm');
  capabilities.reverse = Csi("7", 'm');
  capabilities.clear = "\x1b[H\x1b[2J";
  capabilities.hide_cursor = Csi("?25", 'l');
  capabilities.show_cursor = Csi("?25", 'h');
  capabilities.move = [](int row, int column) {
    return Csi(std::to_string(row + 1) + ";" + std::to_string(column + 1), 'H');
  };
  capabilities.foreground = [](int colour) {
    return Csi(std::to_string(colour < 8 ? 30 + colour : 90 + colour - 8), 'm');
  };
  capabilities.background = [](int colour) {
    return Csi(std::to_string(colour < 8 ? 40 + colour : 100 + colour - 8), 'm');
  };
  return capabilities;
}

TerminalControls MakeControls(const TerminalCapabilities& capabilities, bool colour) {
  TerminalControls controls;
  for (int attribute = 0; attribute < 256; ++attribute)
    controls.attribute[attribute] =
        AttributeString(static_cast<std::uint8_t>(attribute), capabilities, colour);
  // Filled row by row, so that a cell's index in the page is also the index of the move to it, as
  // DrawFrame expects.
  controls.move.reserve(kScreenColumns * kMostRows);
  for (int row = 0; row < kMostRows; ++row)
    for (int column = 0; column < kScreenColumns; ++column)
      controls.move.push_back(capabilities.move(row, column));
  controls.reset = capabilities.reset;
  controls.clear = capabilities.clear;
  controls.hide_cursor = capabilities.hide_cursor;
  controls.show_cursor = capabilities.show_cursor;
  // xterm's private modes, which every terminal that has them shares; terminfo names few.
  controls.child_modes_reset =
      "\x1b[?1049l"                                                                 // main screen
      "\x1b[?9l\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1005l\x1b[?1006l\x1b[?1015l"  // mouse
      "\x1b[?1004l\x1b[?2004l"         // focus and paste reports
      "\x1b[?7h\x1b[r\x1b[?6l\x1b[4l"  // autowrap, scroll region, origin, insert
      "\x1b[?1l\x1b>"                  // cursor keys, keypad
      "\x1b(B\x0f" +                   // G0 ASCII and in use
      capabilities.reset;
  return controls;
}

std::string DrawFrame(std::span<const Cell> page, int column, int row, bool cursor_visible,
                      const TerminalControls& controls, const GlyphTable& glyphs,
                      ShownScreen& shown) {
  const int size = static_cast<int>(page.size());
  // A page of another height leaves rows the new one does not overwrite.
  bool everything = !shown.valid || shown.rows * kScreenColumns != size;
  std::string cells;
  if (everything) cells += controls.reset + controls.clear;
  // Matches no attribute, so the first cell drawn sends its own. The reset that ends a frame with
  // cells makes this hold for the next one.
  int current_attribute = -1;
  for (int index = 0; index < size;) {
    if (!everything && page[index] == shown.cells[index]) {
      ++index;
      continue;
    }
    cells += controls.move[index];
    // A run ends at an unchanged cell or at the end of the row, where a terminal wider than the
    // screen would not continue.
    do {
      const Cell& cell = page[index];
      if (cell.attribute != current_attribute) {
        cells += controls.attribute[cell.attribute];
        current_attribute = cell.attribute;
      }
      cells += glyphs[cell.character];
      shown.cells[index] = cell;
      // The row-end test comes first in the loop condition: after the last cell it stops the loop
      // before page[size] is read, provided the page holds whole rows.
      ++index;
    } while (index % kScreenColumns != 0 && (everything || !(page[index] == shown.cells[index])));
  }
  shown.rows = size / kScreenColumns;
  bool drew = !cells.empty();
  bool cursor_moved = column != shown.column || row != shown.row;
  if (!drew && !cursor_moved && cursor_visible == shown.cursor_visible) return {};

  std::string frame;
  // Hidden before the cells and shown again only after the last move, so that the cursor is not
  // seen running across the screen.
  if (drew && (everything || shown.cursor_visible)) frame += controls.hide_cursor;
  frame += cells;
  if (drew) frame += controls.reset;
  // Drawing leaves the cursor behind the last cell written, so it is moved even when its own place
  // has not changed.
  if (drew || cursor_moved) frame += controls.move[(row - 1) * kScreenColumns + column - 1];
  if (cursor_visible && (drew || !shown.cursor_visible)) {
    frame += controls.show_cursor;
  } else if (!cursor_visible && !drew && shown.cursor_visible) {
    // Needed only in a frame without cells; one with cells has hidden the cursor above or found it
    // hidden.
    frame += controls.hide_cursor;
  }
  shown.valid = true;
  shown.column = column;
  shown.row = row;
  shown.cursor_visible = cursor_visible;
  return frame;
}

}  // namespace einricht

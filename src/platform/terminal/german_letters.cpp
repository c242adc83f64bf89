// German letters spelled out for terminals that cannot show them.
#include "platform/terminal/german_letters.h"

#include <algorithm>
#include <array>
#include <vector>

namespace einricht {
namespace {

// The code page's degree sign ("Epson°"): no letter stands for it, so it is left out.
constexpr std::uint8_t kDegree = 0xF8;

// The two letters of each German letter of code page 437, nothing for the degree sign; null
// for every other byte.
const char* Spelled(std::uint8_t character) {
  switch (character) {
    case kDegree:
      return "";
    case 0x84:
      return "ae";
    case 0x94:
      return "oe";
    case 0x81:
      return "ue";
    case 0x8E:
      return "Ae";
    case 0x99:
      return "Oe";
    case 0x9A:
      return "Ue";
    case 0xE1:
      return "ss";
    default:
      return nullptr;
  }
}

bool Blank(std::uint8_t character) {
  return character == ' ' || character == 0 || character == 0xFF;
}

// Shades, lines and blocks: the frames of the screens.
bool FrameCharacter(std::uint8_t character) {
  return character >= 0xB0 && character <= 0xDF;
}

}  // namespace

int SpellOutGermanLetters(std::span<Cell> page, int cursor_column, int cursor_row) {
  int spelled_column = cursor_column;
  const int rows = static_cast<int>(page.size()) / kScreenColumns;
  for (int row = 0; row < rows; ++row) {
    Cell* out = &page[static_cast<std::size_t>(row) * kScreenColumns];
    std::array<Cell, kScreenColumns> as_it_was;
    std::copy_n(out, kScreenColumns, as_it_was.begin());
    const Cell* cells = as_it_was.data();
    // Where each old column went, for the cursor.
    std::vector<int> moved(kScreenColumns);
    for (int column = 0; column < kScreenColumns; ++column) moved[column] = column;
    int column = 0;
    while (column < kScreenColumns) {
      const std::uint8_t first = cells[column].character;
      if (Blank(first) || FrameCharacter(first)) {
        ++column;
        continue;
      }
      // One text: up to two blanks in a row, a frame character or the row's end.
      const int start = column;
      int end = column;  // past its last non-blank cell
      int letters = 0;   // that grow
      int dropped = 0;   // degree signs
      while (column < kScreenColumns) {
        const std::uint8_t c = cells[column].character;
        if (FrameCharacter(c)) break;
        if (Blank(c)) {
          if (column + 1 >= kScreenColumns || Blank(cells[column + 1].character) ||
              FrameCharacter(cells[column + 1].character))
            break;
        } else {
          end = column + 1;
          if (c == kDegree) {
            ++dropped;
          } else if (Spelled(c) != nullptr) {
            ++letters;
          }
        }
        ++column;
      }
      int gap_end = end;
      while (gap_end < kScreenColumns && Blank(cells[gap_end].character)) ++gap_end;
      int room = gap_end - end;
      if (gap_end < kScreenColumns && !FrameCharacter(cells[gap_end].character)) --room;
      room += dropped;
      const int widened = letters < room ? letters : room;
      int put = start;
      int left = widened;
      for (int from = start; from < end; ++from) {
        moved[from] = put;
        if (cells[from].character == kDegree) continue;
        const char* two = left > 0 ? Spelled(cells[from].character) : nullptr;
        if (two == nullptr) {
          out[put++] = cells[from];
          continue;
        }
        out[put++] = Cell{static_cast<std::uint8_t>(two[0]), cells[from].attribute};
        out[put++] = Cell{static_cast<std::uint8_t>(two[1]), cells[from].attribute};
        --left;
      }
      // A text that ends before its old end leaves blanks, each in the colours its cell had.
      for (int blank = put; blank < end; ++blank) out[blank] = Cell{' ', cells[blank].attribute};
      // The blanks the text grew into are gone; a cursor on them goes to the first one left.
      for (int from = end; from < put; ++from) moved[from] = put;
      column = gap_end;
    }
    if (row == cursor_row - 1 && cursor_column >= 1 && cursor_column <= kScreenColumns) {
      const int to = moved[cursor_column - 1];
      spelled_column = (to < kScreenColumns ? to : kScreenColumns - 1) + 1;
    }
  }
  return spelled_column;
}

std::string SpellOutGermanLetters(std::string_view cp437) {
  std::string text;
  for (char c : cp437) {
    const char* two = Spelled(static_cast<std::uint8_t>(c));
    text += two != nullptr ? std::string(two) : std::string(1, c);
  }
  return text;
}

}  // namespace einricht

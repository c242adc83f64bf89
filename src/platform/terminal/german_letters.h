// Where the terminal can show no German letters (a locale neither UTF-8 nor Latin-1), they are
// spelled out, so that no word changes its meaning ("Drücken" is not "Drucken"); the degree
// sign, which no letter stands for, is left out ("Epson" rather than "Epsono").
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/text_screen.h"

namespace einricht {

// ä ö ü Ä Ö Ü ß become ae oe ue Ae Oe Ue ss, and the degree sign ° is left out (the rest of its
// text moves left, blanks taking the place it leaves at the text's end). The rest of their text (up
// to two blanks in a row, a line or block character, or the row's end) moves right into the blank
// cells after it, up to the next text (one blank stays before it) or line character; where a text
// has no such room left, a letter keeps the one-letter stand-in. The page (rows of
// kScreenColumns cells) is spelled out in place; the cursor moves with its cell: the column
// returned.
int SpellOutGermanLetters(std::span<Cell> page, int cursor_column, int cursor_row);

// The same for a line of text that may grow as it likes.
std::string SpellOutGermanLetters(std::string_view cp437);

}  // namespace einricht

// The line editor: insert-only editing of one line in a field of underscores.
#include "screen/line_editor.h"

#include "platform/keys.h"
#include "screen/key_reads.h"
#include "shared/console_writes.h"
#include "shared/program_state.h"
#include "shared/texts.h"

namespace einricht {

namespace {

// The first `width` characters of the text, filled up with underscores to the width.
void DrawField(int field_column, int row, std::string_view text, int width) {
  std::string shown = Cut(text, static_cast<std::size_t>(width));
  // The padding also wipes the last character left on the screen when a deletion has made the text
  // shorter.
  shown.resize(static_cast<std::size_t>(width), '_');
  WriteAt(field_column, row, shown);
}

}  // namespace

std::uint8_t EditLine(int column, int row, std::string_view label, std::string& text,
                      int end_column) {
  WriteAt(column, row, label);
  const int field_column = column + static_cast<int>(label.size());
  // end_column itself is not part of the field: a field from 13 to an end of 60 is 47 wide. A
  // label that reaches the end gives 0, as a negative width would become huge in DrawField's cast.
  const int width = end_column > field_column ? end_column - field_column : 0;

  // Editing works on a copy that reaches `text` once an ending key is pressed, Esc included; a
  // caller that wants the old text after Esc must keep it.
  std::string edited = Cut(text, kPathLength);
  DrawField(field_column, row, edited, width);

  // Zero-based: the cursor stands before edited[position]; edited.size() is just behind the end.
  std::size_t position = 0;
  // 0 means still editing, which works because none of the ending keys has the code 0.
  std::uint8_t ending = 0;
  while (ending == 0) {
    platform.console->MoveCursor(field_column + static_cast<int>(position), row);
    const KeyStroke stroke = ReadKeyStroke();
    const bool extended = stroke.extended;
    const std::uint8_t key = stroke.code;

    // The same number can mean two keys: 68 is F10 as a scan code and the letter D as a plain one.
    if (extended) {
      switch (key) {
        case kScanLeft:
          if (position > 0) --position;
          break;
        case kScanRight:
          if (position < edited.size()) ++position;
          break;
        case kScanHome:
          position = 0;
          break;
        case kScanEnd:
          position = edited.size();
          break;
        case kScanDelete:
          if (position < edited.size()) {
            edited.erase(position, 1);
            DrawField(field_column, row, edited, width);
          }
          break;
        case kScanF10:
          ending = kScanF10;
          break;
        default:
          break;
      }
    } else if (key == kBackspace) {
      if (position > 0) {
        // Steps back first, so the character before the cursor goes: in "ABC" at position 2 it is
        // the B.
        --position;
        edited.erase(position, 1);
        DrawField(field_column, row, edited, width);
      }
    } else if (key == kReturn || key == kEscape) {
      ending = key;
    } else if (key >= 32 && edited.size() < kTypingLimit) {
      // The limit counts the whole text, not the field's width. A text handed in with kTypingLimit
      // characters or more takes no typing until enough is deleted.
      edited.insert(position, 1, static_cast<char>(key));
      ++position;
      DrawField(field_column, row, edited, width);
    }
  }

  text = edited;
  WriteAt(field_column, row, text);
  return ending;
}

}  // namespace einricht

// The text console: an 80x25 screen of code page 437 cells with a current attribute, an output
// window and a cursor, and a keyboard that delivers keys as DOS reads them.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/outside_changes.h"

namespace einricht {

class TextScreen;

// Colours of the 16-colour text palette.
enum Colour : int {
  kBlack = 0,
  kBlue = 1,
  kGreen = 2,
  kCyan = 3,
  kRed = 4,
  kMagenta = 5,
  kBrown = 6,
  kLightGrey = 7,
  kDarkGrey = 8,
  kLightBlue = 9,
  kLightGreen = 10,
  kLightCyan = 11,
  kLightRed = 12,
  kLightMagenta = 13,
  kYellow = 14,
  kWhite = 15,
};

// Every position is (column, row), counted from 1, relative to the active window unless said
// otherwise. Output never fails: a console that cannot show something still keeps its model.
class Console {
 public:
  virtual ~Console() = default;

  // Fills the active window with blanks in the current background; cursor to its top left.
  virtual void ClearScreen() = 0;
  // Blanks from the cursor to the window's right edge in the current background; cursor stays.
  virtual void ClearToEndOfRow() = 0;
  // Positions outside the window are ignored, as on DOS.
  virtual void MoveCursor(int column, int row) = 0;
  virtual int CursorColumn() const = 0;
  virtual int CursorRow() const = 0;
  // Foreground := colour (0 to 15); background unchanged.
  virtual void SetTextColour(int colour) = 0;
  // Background := colour modulo 8; foreground unchanged.
  virtual void SetBackground(int colour) = 0;
  virtual void LowVideo() = 0;     // clears the foreground's intensity bit
  virtual void HighVideo() = 0;    // sets it
  virtual void NormalVideo() = 0;  // attribute := the start-up attribute
  // Screen coordinates; confines output, clearing and positions. An invalid rectangle is ignored.
  virtual void SetWindow(int left, int top, int right, int bottom) = 0;
  // Writes code page 437 bytes at the cursor in the current attribute: past the right edge the
  // text goes on in the next row, past the window's bottom the window scrolls up. Byte 7 sounds
  // the bell instead of printing; 13 and 10 move as carriage return and line feed.
  virtual void Write(std::string_view cp437) = 0;
  // Carriage return and line feed.
  virtual void LineEnd() = 0;

  // Waits for one key; an extended key comes as 0, then its scan code on the next read. The
  // world outside may change while the program waits, so each read is a change point
  // (outside_changes.h), whichever console reads.
  std::uint8_t ReadKey() {
    MarkOutsideChangePoint();
    return AwaitKey();
  }
  // Whether a key (or the rest of an extended key) is waiting; never blocks.
  virtual bool KeyPressed() = 0;
  // Whether the user's cancel (Ctrl-C) is waiting in the keyboard buffer, for the work between
  // key reads; takes it out and leaves every other key where it was. Never blocks.
  virtual bool TakeCancel() = 0;
  // Pauses for the given number of milliseconds (on a virtual clock when headless); a change
  // point as a key read is. A cancel typed meanwhile ends the pause early (see TakeCancel).
  void Wait(int milliseconds) {
    MarkOutsideChangePoint();
    Pause(milliseconds);
  }

  // Sets the text mode found at start: full-screen window, start-up attribute, cleared screen
  // is left to the caller.
  virtual void RestoreTextMode() = 0;
  virtual std::uint8_t StartupAttribute() const = 0;

  // The model behind the console, for the BIOS services (cursor shape, display pages, screen
  // memory) and for tests.
  virtual TextScreen& Screen() = 0;

 protected:
  // What ReadKey and Wait do beyond the change point.
  virtual std::uint8_t AwaitKey() = 0;
  virtual void Pause(int milliseconds) = 0;
};

// The console's part in running a child program: it hands the terminal to the child, with the
// cursor on a fresh line below the setup's screen, and takes it back afterwards, redrawing the
// whole screen from the model. The DOS layer calls these around every child run; the child
// itself runs on a pseudo-terminal whose output the DOS layer relays through the console.
class ChildTerminal {
 public:
  virtual ~ChildTerminal() = default;
  virtual void ReleaseTerminal() = 0;
  virtual void ReclaimTerminal() = 0;
  // While the terminal is released: shows what a DOS program printed (UTF-8, lines ending in
  // LF), and records it with the session.
  virtual void ShowChildOutput(std::string_view text) = 0;
  // While the terminal is released: passes on what a child printed on the pseudo-terminal the
  // DOS layer gave it (terminal bytes as they are), and records it with the session.
  virtual void RelayChildOutput(std::string_view bytes) = 0;
};

}  // namespace einricht

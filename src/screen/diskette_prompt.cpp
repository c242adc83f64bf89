// The diskette prompt and the picture of a diskette sliding into its drive.
#include "screen/diskette_prompt.h"

#include <cstdint>
#include <string>

#include "platform/keys.h"
#include "platform/text/cp437.h"
#include "platform/text/dos_name_rules.h"
#include "services/file_queries.h"
#include "shared/console_writes.h"
#include "shared/cursor.h"
#include "shared/program_state.h"
#include "shared/status_line.h"
#include "shared/texts.h"

namespace einricht {

namespace {

// Waited after each of the 14 frames (13 rows down to 0), so one run of the picture asks for 14 *
// 80 = 1120 milliseconds before the key is read.
constexpr int kFrameMilliseconds = 80;
constexpr int kWrongDisketteMilliseconds = 2000;
constexpr int kDisketteRows = 13;
// The pieces of each DisketteRow must add up to this width, as 22 + 5 + 21 or 20 + 9 + 19 do.
// Drawn from x + 2 it ends at x + 49, inside the drive's side bars at x and x + 51.
constexpr int kDisketteWidth = 48;

// Code page 437 line and block characters of the picture.
constexpr char kTopLeft = '\xDA', kTopRight = '\xBF', kBottomLeft = '\xC0', kBottomRight = '\xD9';
constexpr char kLine = '\xC4', kBar = '\xB3';
constexpr char kDoubleTopLeft = '\xC9', kDoubleTopRight = '\xBB', kDoubleBottomLeft = '\xC8';
constexpr char kDoubleTeeUp = '\xCA', kDoubleLine = '\xCD', kDoubleToSingle = '\xBE';
constexpr char kDoubleCross = '\xD8', kLowerHalf = '\xDC', kTriangleUp = '\x1E';
constexpr char kTriangleLeft = '\x11', kLightShade = '\xB0', kDarkShade = '\xB2';

std::string Run(int count, char character) {
  return std::string(static_cast<std::size_t>(count), character);
}

std::string Blanks(int count) {
  return Run(count, ' ');
}

// Row m of the diskette, 1 at its top.
std::string DisketteRow(int m) {
  if (m <= 4) return Run(22, kLightShade) + Run(5, kDarkShade) + Run(21, kLightShade);
  if (m <= 6) return Run(kDisketteWidth, kLightShade);
  if (m <= 10) return Run(20, kLightShade) + Blanks(9) + Run(19, kLightShade);
  return Run(kDisketteWidth, kLightShade);
}

}  // namespace

// The label counts as present when an entry of that name exists in the drive's root: drive A and
// name DISK1 give A:\DISK1.
bool DisketteLabelPresent(char drive, std::string_view name) {
  std::string path(1, drive);
  path += ":\\";
  path += name;
  return PathExists(path);
}

bool PromptForDiskette(char drive, std::string_view label) {
  Console& console = *platform.console;
  const std::string shown = Cut(label, kPathLength);
  // The message shows the longer cut, while the search in the drive uses only this shorter one.
  const std::string name = Cut(shown, kNamePartLength);
  HideCursor();
  bool cancelled = false;
  // With the diskette already in the drive nothing is drawn and no key is read; the answer is true
  // at once.
  if (!DisketteLabelPresent(drive, name)) {
    for (;;) {
      console.ClearScreen();
      console.LowVideo();
      WriteAt(1, 1,
              Text("Bitte legen Sie Diskette ") + shown + Text(" in das Diskettenlaufwerk ") +
                  AsciiUpper(drive) + ".");
      WriteAt(1, 2, Text("Drücken Sie eine beliebige Taste, wenn Sie fertig sind!"));
      AnimateDiskette(1, 3);
      ScreenReadingKeys = "the prompt for the diskette " + shown;
      ScreenLacks =
          std::string("drive ") + AsciiUpper(drive) + ": holds no diskette " + Cp437ToUtf8(shown);
      const std::uint8_t key = console.ReadKey();
      // A cancel key decides the result even if the diskette is in the drive. If it is missing,
      // the message and the wait below still come before the loop ends.
      cancelled = key == kCtrlX || key == kCtrlC;
      if (!DisketteLabelPresent(drive, name)) {
        console.Write("\a");
        ShowStatus(Text("Falsche Diskette eingelegt!"));
        // Keeps the message on show for a while, since the next round starts by clearing the
        // screen.
        console.Wait(kWrongDisketteMilliseconds);
      }
      // A diskette put in during the wait ends the prompt without asking again.
      if (cancelled || DisketteLabelPresent(drive, name)) break;
    }
  }
  ScreenLacks.clear();
  RestoreCursorShape();
  return !cancelled;
}

void AnimateDiskette(int x, int y) {
  DrawDriveTop(x, y);
  DrawDriveFront(x, y);
  // Frame k shows the lowest k rows of the diskette just above the slot; the row below them is
  // blanked, which removes the bottom row of the frame before.
  for (int k = kDisketteRows; k >= 0; --k) {
    // The diskette starts on row y + 3, the front's own first row, and so covers the front. From k
    // = 3 down the blanked row y + 3 + k falls within the front's rows y + 3 to y + 6, so the
    // front is drawn anew first and shows again below that row.
    if (k < 4) DrawDriveFront(x, y);
    for (int j = 1; j <= k; ++j) WriteAt(x + 2, y + 2 + j, DisketteRow(kDisketteRows - k + j));
    WriteAt(x + 2, y + 3 + k, Blanks(kDisketteWidth));
    platform.console->Wait(kFrameMilliseconds);
  }
  // Frame 0 has blanked row y + 3 between x + 2 and x + 49; this puts the slot line back.
  DrawDriveFront(x, y);
}

// Draws rows y to y + 2, each 52 characters wide like those of DrawDriveFront. The red mark goes
// on last because it overwrites blanks of row y + 1.
void DrawDriveTop(int x, int y) {
  Console& console = *platform.console;
  console.SetTextColour(kWhite);
  WriteAt(x, y, kTopLeft + Run(50, kLine) + kTopRight);
  WriteAt(x, y + 1,
          kBar + Blanks(20) + kTopLeft + Run(11, kLine) + kTopRight + Blanks(3) + kDoubleTopLeft +
              kDoubleTopRight + Blanks(12) + kBar);
  WriteAt(x, y + 2,
          kBar + Blanks(20) + kBar + Blanks(11) + kBar + Blanks(3) + kDoubleBottomLeft +
              kDoubleTeeUp + Run(4, kDoubleLine) + kDoubleToSingle + Blanks(7) + kBar);
  console.SetTextColour(kLightRed);
  WriteAt(x + 5, y + 1, Run(2, kLowerHalf));
  console.SetTextColour(kWhite);
}

// Sets no colour before its first write: it relies on the white that DrawDriveTop leaves behind,
// and leaves white itself so that AnimateDiskette can call it repeatedly and draw the diskette in
// between.
void DrawDriveFront(int x, int y) {
  Console& console = *platform.console;
  WriteAt(x, y + 3,
          kBar + Blanks(1) + Run(19, kDoubleLine) + kDoubleCross + Run(11, kDoubleLine) +
              kDoubleCross + Run(16, kDoubleLine) + Blanks(1) + kBar);
  WriteAt(x, y + 4, kBar + Blanks(20) + kBar + Blanks(11) + kBar + Blanks(17) + kBar);
  WriteAt(x, y + 5,
          kBar + Blanks(20) + kBottomLeft + Run(11, kLine) + kBottomRight + Blanks(17) + kBar);
  WriteAt(x, y + 6, kBottomLeft + Run(50, kLine) + kBottomRight);
  console.SetTextColour(kBrown);
  WriteAt(x + 40, y + 4, std::string(1, kTriangleUp));
  // Covers x + 38 to x + 40, so the corner at its end lies right under the triangle of the row
  // above.
  WriteAt(x + 38, y + 5, std::string{kTriangleLeft, kLine, kBottomRight});
  console.SetTextColour(kWhite);
}

}  // namespace einricht

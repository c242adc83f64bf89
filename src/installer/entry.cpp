// The program's entry: start-up, the welcome box and the choice between the two modes.
#include "installer/entry.h"

#include <string>

#include "installer/add_printer_mode.h"
#include "installer/fresh_installation.h"
#include "services/data_files.h"
#include "services/endings.h"
#include "services/file_queries.h"
#include "services/shared_types.h"
#include "shared/console_writes.h"
#include "shared/cursor.h"
#include "shared/program_state.h"
#include "shared/texts.h"

namespace einricht {

namespace {
constexpr int kBoxColumn = 23;
constexpr int kWelcomeMilliseconds = 2000;
}  // namespace

int RunSetup(std::uint16_t user_count) {
  Console& console = *platform.console;
  console.SetBackground(kBlack);
  console.SetTextColour(kWhite);
  console.ClearScreen();
  ShowWelcomeBox();

  // Only a starting value: a fresh installation replaces it with the first letter of the program
  // path when that path is known, and the add-printer mode offers it as the proposal in its drive
  // question.
  char source_drive = 'A';
  if (InstalledSystemPresent()) {
    PrinterSet printers;
    std::string install_path;
    AddPrinterMode(printers, install_path, source_drive);
  } else {
    FreshInstallation(source_drive, user_count);
  }
  // Reached from both modes when they return normally, so leaving the add-printer menu without
  // choosing anything also ends with kExitFinished.
  EndProgram(kExitFinished);
}

bool InstalledSystemPresent() {
  return PathExists(DataFilePath());
}

void ShowWelcomeBox() {
  // Later calls come while the cursor may be hidden; only the shape found at start counts.
  if (!CursorShapeSaved) SaveCursorShape();
  // Hiding comes after the save above; the other way round, the hidden shape would be the one
  // restored later.
  HideCursor();
  Console& console = *platform.console;
  console.SetTextColour(kWhite);
  // Rows 10 to 14 are relied on elsewhere: RaiseWelcomeBox scrolls exactly this box up to rows 1
  // to 5, and AskDiskDrive writes from row 15 down.
  WriteAt(kBoxColumn, 10, Text("┌───────────────────────────────┐"));
  WriteAt(kBoxColumn, 11, Text("│  Willkommen zur Installation  │"));
  WriteAt(kBoxColumn, 12, Text("│             von               │"));
  // Written in three pieces for the colour change; 12 blanks, 6 letters and 13 blanks make the 31
  // columns between the borders.
  WriteAt(kBoxColumn, 13, Text("│            "));
  console.SetTextColour(kYellow);
  console.Write(Text("TALVEK"));
  console.SetTextColour(kWhite);
  console.Write(Text("             │"));
  WriteAt(kBoxColumn, 14, Text("└───────────────────────────────┘"));
  console.Wait(kWelcomeMilliseconds);
  AbortIfCancelled();
  RestoreCursorShape();
}

}  // namespace einricht

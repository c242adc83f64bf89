// The add-printer mode: the installed directory and printers are loaded, and a menu lets the
// user add printer types, whose fonts are then installed; leaving runs the tools again.
#include "installer/add_printer_mode.h"

#include <cstdint>
#include <string>

#include "installer/entry.h"
#include "installer/printer_selection.h"
#include "platform/keys.h"
#include "screen/key_reads.h"
#include "screen/line_editor.h"
#include "services/answers.h"
#include "services/data_files.h"
#include "services/endings.h"
#include "shared/console_writes.h"
#include "shared/cursor.h"
#include "shared/program_state.h"
#include "shared/status_line.h"
#include "shared/texts.h"
#include "steps/finalisation.h"
#include "steps/fonts.h"

namespace einricht {
namespace {

constexpr std::uint8_t kMenuInstall = kScanF1;  // and ";"
constexpr std::uint8_t kMenuLeave = kEscape;

// Fourteen line ends from row 20: the first five reach row 25, each further one scrolls the
// screen, so the welcome box rises from rows 10-14 to rows 1-5.
void RaiseWelcomeBox() {
  Console& console = *platform.console;
  console.MoveCursor(10, 20);
  for (int step = 0; step < 14; ++step) {
    console.LineEnd();
    console.Wait(100);
    AbortIfCancelled();
  }
}

void ShowMenu() {
  Console& console = *platform.console;
  console.SetTextColour(kLightGreen);
  WriteCentred(8, Text("Auswahl"));
  console.SetTextColour(kLightCyan);
  const std::string install_entry = Text("F1        Installation eines weiteren Druckers");
  WriteCentred(10, install_entry);
  const int entry_column = 40 - static_cast<int>(install_entry.size()) / 2;
  WriteAt(entry_column, 14, Text("Esc       Verlassen"));
}

// The leading 0 of an extended key is read over like any other code, so F1 arrives as 59.
std::uint8_t ReadMenuKey() {
  ScreenReadingKeys = "the add-printer menu";
  for (;;) {
    const std::uint8_t key = ReadKeyStroke().code;
    if (key == kMenuInstall || key == kMenuLeave) return key;
  }
}

bool AcceptedDrive(char letter) {
  return letter == 'A' || letter == 'B' || letter == 'a' || letter == 'b';
}

}  // namespace

void AskDiskDrive(char& source_drive) {
  const std::uint16_t equipment = platform.bios->EquipmentList();
  if (((equipment >> 6) & 3) == 0) {
    source_drive = 'A';
    return;
  }

  // Below the welcome box, which stays on the screen.
  platform.console->MoveCursor(1, 15);
  WriteLine(Text("Bitte geben Sie den Namen (A oder B) des Diskettenlaufwerks an,"));
  WriteLine(Text("von dem aus die Schriften oder Drucker installiert werden sollen!"));

  std::string text(1, source_drive);
  // An emptied field counts as the letter it showed before the edit.
  char letter = source_drive;
  std::string refusal;
  ScreenReadingKeys = "the diskette drive question";
  for (;;) {
    AskQuestion({Question::kDrive, text, kTypingLimit, {}, refusal});
    EditLine(1, 17, Text("Laufwerk:"), text, 11);
    ClearStatus();
    if (!text.empty()) letter = text[0];
    if (AcceptedDrive(letter)) break;
    refusal = Text("Verwendung von Laufwerk ") + letter + Text(" nicht möglich");
    ShowStatus(refusal);
  }
  source_drive = letter;
}

void AddPrinters(PrinterSet& printers, const std::string& install_path, char source_drive) {
  const PrinterSet before = printers;
  SelectPrinters(printers);
  if (printers == before) return;

  Console& console = *platform.console;
  console.ClearScreen();
  console.SetTextColour(kLightRed);
  WriteLine(Text("Achtung!"));
  console.SetTextColour(kWhite);
  WriteLine(Text("Für die zusätzliche Installation neuer Drucker müssen Sie"));
  WriteLine(Text("alle Ihre Schriftdisketten in der folgenden Schleife installieren!"));
  ShowStatus(Text("Bitte eine Taste drücken!"));
  AskQuestion(Question::kAnyKey);
  ScreenReadingKeys = "the notice to install every font diskette";
  console.ReadKey();
  console.SetTextColour(kWhite);
  // Into the installed fonts directory itself, every font of the set again.
  InstallFonts(printers, install_path, source_drive);
}

void AddPrinterMode(PrinterSet& printers, std::string& install_path, char& source_drive) {
  const InstallationData installed = LoadInstallationData();
  printers = installed.printers;
  install_path = Cut(installed.InstalledDirectory(), kPathLength);
  AskDiskDrive(source_drive);

  Console& console = *platform.console;
  bool printers_chosen = false;
  for (;;) {
    console.ClearScreen();
    ShowWelcomeBox();
    HideCursor();
    RaiseWelcomeBox();
    ShowMenu();
    AskQuestion(Question::kAddPrinterMenu);
    const std::uint8_t key = ReadMenuKey();
    console.SetTextColour(kWhite);
    RestoreCursorShape();
    if (key == kMenuLeave) break;
    AddPrinters(printers, install_path, source_drive);
    printers_chosen = true;
  }

  if (!printers_chosen) return;
  // The tools lie beside the setup program, wherever the current directory is.
  const std::string program_directory = SplitPath(platform.dos->ProgramPath()).directory;
  FinishInstallation(program_directory, printers, InstallMode::kAddingPrinters, 1);
}

}  // namespace einricht

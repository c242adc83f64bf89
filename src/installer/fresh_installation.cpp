// The fresh installation: path, printers and summary until the user confirms, then the steps
// that fill the target drive, in their fixed order.
#include "installer/fresh_installation.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "installer/path_dialog.h"
#include "installer/printer_selection.h"
#include "platform/keys.h"
#include "screen/key_reads.h"
#include "services/answers.h"
#include "services/endings.h"
#include "shared/console_writes.h"
#include "shared/cursor.h"
#include "shared/program_state.h"
#include "shared/status_line.h"
#include "shared/texts.h"
#include "steps/cleanup.h"
#include "steps/copy_and_extract.h"
#include "steps/directories.h"
#include "steps/finalisation.h"

namespace einricht {
namespace {

constexpr std::int64_t kBytesPerUser = 1468006;
constexpr std::int64_t kBytesBase = 2539725;
constexpr char kDefaultInstallPath[] = "C:\\TALVEK\\";

// The estimate is a signed 32-bit figure; a large user count must not wrap it into a small or
// negative one, which would let the free-space check pass on a disk far too small.
std::int32_t CappedBytes(std::int64_t bytes) {
  return static_cast<std::int32_t>(
      std::min<std::int64_t>(bytes, std::numeric_limits<std::int32_t>::max()));
}

// An extended key's 0 is read over like any other code and its scan code taken as one.
std::uint8_t ReadSummaryKey() {
  ScreenReadingKeys = "the summary";
  for (;;) {
    const std::uint8_t key = ReadKeyStroke().code;
    if (key == kReturn || key == kCtrlX || key == kEscape) return key;
  }
}

}  // namespace

std::int32_t RequiredBaseBytes(std::uint16_t user_count) {
  return CappedBytes(std::int64_t{user_count} * kBytesPerUser + kBytesBase);
}

std::int32_t SummaryScreen(const std::string& install_path, std::uint16_t user_count,
                           const PrinterSet& printers, std::int32_t required_bytes) {
  Console& console = *platform.console;
  console.ClearScreen();
  console.LowVideo();
  WriteAt(1, 1, Text("Sie haben folgende Auswahl getroffen:"));

  WriteAt(1, 2, Text("Installationspfad:"));
  console.SetTextColour(kYellow);
  console.Write(install_path);
  console.SetTextColour(kWhite);

  WriteAt(1, 3, Text("Benutzeranzahl:"));
  console.SetTextColour(kYellow);
  console.Write(std::to_string(user_count));
  console.SetTextColour(kWhite);

  WriteAt(1, 4, Text("Verwendete Drucker:"));
  console.SetTextColour(kYellow);
  std::int64_t bytes = required_bytes;
  int row = 5;
  for (const PrinterClass& printer_class : kPrinterClasses) {
    if (!HasTypeOf(printers, printer_class)) continue;
    for (PrinterType type : printer_class.types) {
      if (type == 0 || !printers.Has(type)) continue;
      WriteAt(21, row, PrinterLabel(type));
      ++row;
    }
    bytes += printer_class.required_bytes;
  }

  // One blank row after the last type, then the three keys.
  console.SetTextColour(kWhite);
  WriteAt(1, row + 1, Text("Drücken Sie die Return-Taste zum Installieren."));
  WriteAt(1, row + 2, Text("Drücken Sie die ESC-Taste zum Verändern der Eingaben."));
  WriteAt(1, row + 3, Text("Drücken Sie STRG-X oder CTRL-X zum Abbruch der Installation."));
  return CappedBytes(bytes);
}

void FreshInstallation(char& source_drive, std::uint16_t user_count) {
  const std::string program_path = platform.dos->ProgramPath();
  if (!program_path.empty()) source_drive = program_path[0];
  std::string install_path = kDefaultInstallPath;
  PrinterSet printers;

  RestoreCursorShape();
  platform.console->ClearScreen();

  std::int32_t required_bytes = 0;
  for (;;) {
    AskInstallPath(source_drive, install_path);
    required_bytes = RequiredBaseBytes(user_count);
    SelectPrinters(printers);
    required_bytes = SummaryScreen(install_path, user_count, printers, required_bytes);
    AskQuestion(Question::kSummary);
    const std::uint8_t key = ReadSummaryKey();
    if (key == kCtrlX) AbortByUser();
    if (key == kReturn) break;
  }

  CheckEarlierVersion(install_path);
  ShowStatus(Text("Es werden die alten Dateien gelöscht"));
  DeleteOldFiles(install_path);
  CheckFreeSpace(install_path, required_bytes);
  ShowStatus(Text("Es werden alle Pfade erzeugt"));
  CreateDirectoryTree(install_path, user_count);
  if (!CopyAndExtract(source_drive, install_path, printers, user_count)) AbortByUser();
  FinishInstallation(install_path, printers, InstallMode::kFreshInstallation, user_count);
}

}  // namespace einricht

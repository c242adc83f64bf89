// Loading the installed system's two data files, and the screen that ends the program when
// either cannot be used.
#include "services/data_files.h"

#include <algorithm>
#include <string>

#include "platform/ending/process_end.h"
#include "services/endings.h"
#include "services/file_queries.h"
#include "shared/console_writes.h"
#include "shared/program_state.h"
#include "shared/texts.h"

namespace einricht {
namespace {

constexpr std::int32_t kPrinterFlagSize = 2;
constexpr std::uint8_t kReadOnlyAccess = 0;

[[noreturn]] void ReportMissing(std::string_view lead, const std::string& path) {
  platform.console->ClearScreen();
  WriteLine(Text(lead) + path);
  WriteLine(Text("existiert nicht."));
  CannotStartScreen();
}

// Written where the cursor stands: the screen is not cleared for these.
[[noreturn]] void ReportUnusable(std::string_view lead, const std::string& path,
                                 std::string_view reason) {
  WriteLine(Text(lead) + path);
  WriteLine(Text(reason));
  CannotStartScreen();
}

void CheckedIo(int result_code) {
  IoStatus = static_cast<std::int16_t>(result_code);
  IoCheckSilent();
}

// Reads the whole file of the expected size into `buffer`; any failure ends silently.
void ReadWholeFile(const std::string& path, void* buffer, std::uint32_t size) {
  FileHandle handle = -1;
  CheckedIo(platform.dos->OpenFile(path, kReadOnlyAccess, handle));
  CheckedIo(platform.dos->ReadFile(handle, buffer, size));
  CheckedIo(platform.dos->CloseFile(handle));
}

}  // namespace

std::string InstallationData::InstalledDirectory() const {
  const std::size_t length = std::min<std::size_t>(record[0], kPathLength);
  return std::string(record.begin() + 1, record.begin() + 1 + static_cast<std::ptrdiff_t>(length));
}

std::string PrinterFlagPath() {
  std::string directory = SplitPath(platform.dos->ProgramPath()).directory;
  // No path for the program: the root of the current drive.
  if (directory.empty() || (directory.back() != '\\' && directory.size() < kDirectoryPartLength))
    directory.push_back('\\');
  return Cut(directory + "PRI_FLAG.DAT", kPathLength);
}

InstallationData LoadInstallationData() {
  InstallationData data;

  const std::string data_path = DataFilePath();
  SetCurrentFileName(data_path);
  if (!PathExists(data_path)) ReportMissing("Die Installations-Datei ", data_path);
  if (FileSizeOf(data_path) != static_cast<std::int32_t>(kInstallRecordSize))
    ReportUnusable("Die Install-Datei ", data_path,
                   "hat die falsche Größe und kann nicht geladen werden.");
  ReadWholeFile(data_path, data.record.data(), kInstallRecordSize);
  // A directory longer than a path may be would be cut into some other directory, and the
  // fonts would land there: such a record is refused rather than guessed at.
  if (data.record[0] > kPathLength)
    ReportUnusable("Die Install-Datei ", data_path,
                   "nennt ein zu langes Verzeichnis und kann nicht geladen werden.");

  const std::string flag_path = PrinterFlagPath();
  SetCurrentFileName(flag_path);
  if (!PathExists(flag_path)) ReportMissing("Die Druckerflag-Datei ", flag_path);
  if (FileSizeOf(flag_path) != kPrinterFlagSize)
    ReportUnusable("Die Druckerflag-Datei ", flag_path,
                   "hat die falsche Größe und kann nicht geladen werden.");
  ReadWholeFile(flag_path, data.printers.bytes.data(), kPrinterFlagSize);
  return data;
}

void CannotStartScreen() {
  platform.console->LineEnd();
  WriteLine(Text("Das Anwendungsprogramm kann leider nicht gestartet werden."));
  WriteLine(Text("Bitte drücken Sie eine Taste ..."));
  ScreenReadingKeys = "the message that the application cannot be started";
  WaitForKey();
  // The cursor shape is left as it is.
  EndProcess(kExitFailed);
}

}  // namespace einricht

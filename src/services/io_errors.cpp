// The German texts of the result codes, and the fatal check that shows them.
#include "services/io_errors.h"

#include <array>

#include "platform/dos_codes.h"
#include "services/endings.h"
#include "services/file_queries.h"
#include "shared/program_state.h"
#include "shared/texts.h"

namespace einricht {

namespace {

struct ErrorText {
  int code;
  const char* text;  // UTF-8
};

// IoErrorText scans this table from the top. The size 31 must match the number of entries: with
// too few, the array would end in zeroed entries with code 0 and a null text.
constexpr std::array<ErrorText, 31> kErrorTexts = {{
    {1, "Ungültige DOS-Funktion"},
    {2, "Datei nicht gefunden:"},
    {3, "Pfad nicht gefunden"},
    {4, "Zu viele Dateien geöffnet"},
    {5, "Zugriff nicht möglich"},
    {6, "Ungültige Operation"},
    {12, "Ungültiger Zugriffscode"},
    {15, "Ungültige Laufwerksangabe"},
    {16, "Versuch, das aktuelle Verzeichnis zu löschen"},
    {17, "Rename kann nicht kopieren"},
    {100, "Platten Lese Fehler"},
    {101, "Platten Schreib Fehler (Medium voll?)"},
    {102, "Datei nicht assigned"},
    {103, "Datei nicht offen"},
    {104, "Datei zum Lesen nicht geöffnet"},
    {105, "Datei zum Schreiben nicht geöffnet"},
    {106, "Falsches numerisches Format"},
    {107, "Datei zu groß (ab 2 GB):"},
    {150, "Diskette ist schreibgeschützt"},
    {151, "Gerätefehler"},
    {152, "Laufwerk nicht bereit"},
    {153, "Keine DOS-Funktion"},
    {154, "Prüfsummenfehler auf Platte/Diskette"},
    {155, "Ungültiger Diskparameterblock"},
    {156, "Kopfpositionierungsfehler auf Platte"},
    {157, "Unbekanntes Diskettenformat"},
    {158, "Diskettensektor nicht lokalisierbar"},
    {159, "Papier zu Ende"},
    {160, "Schreibfehler"},
    {161, "Lesefehler"},
    {162, "Hardwarefehler"},
}};

}  // namespace

// Takes its input from the shared IoStatus and CurrentFileName, so both must be set before the
// call. A code without an entry, such as 18, gives "Sonstiger I/O-Fehler 18".
std::string IoErrorText() {
  for (const ErrorText& entry : kErrorTexts) {
    if (entry.code != IoStatus) continue;
    std::string text = Text(entry.text);
    // The texts that name the file they are about.
    if (entry.code == kFileNotFound || entry.code == kFileTooLarge) text += CurrentFileName;
    return Cut(text, kTextLength);
  }
  return Text("Sonstiger I/O-Fehler ") + NumberText(IoStatus);
}

// Unlike IoCheckSilent, which writes on the status line and leaves the cursor shape alone, this
// clears the screen and restores the shape through EndProgram. Neither returns on a nonzero
// status, so CopyOneFile can use a handle or size right after the check.
void IoCheckWithMessage() {
  if (IoStatus == 0) return;
  platform.console->ClearScreen();
  platform.console->Write(Text("Fehler:") + IoErrorText());
  platform.console->LineEnd();
  EndProgram(kExitFailed);
}

}  // namespace einricht

// The endings of the program; each leaves through EndProcess with the code a caller expects.
#include "services/endings.h"

#include <string>

#include "platform/ending/process_end.h"
#include "services/file_queries.h"
#include "shared/console_writes.h"
#include "shared/cursor.h"
#include "shared/program_state.h"
#include "shared/texts.h"

namespace einricht {

void EndProgram(int exit_code) {
  RestoreCursorShape();
  EndProcess(exit_code);
}

void AbortByUser() {
  platform.console->ClearScreen();
  RestoreCursorShape();
  WriteLine(Text("Die Installation wurde durch den Benutzer abgebrochen!"));
  EndProgram(kExitCancelled);
}

void AbortIfCancelled() {
  if (platform.console->TakeCancel()) AbortByUser();
}

void RequireFile(std::string_view name) {
  if (PathExists(name)) return;
  const std::string shown = Cut(name, kTextLength);
  WriteLine(Text("Die Datei ") + shown + Text(" kann nicht ausgeführt werden!"));
  WriteLine(Text("Die Installation wird daher abgebrochen!"));
  EndProgram(kExitFailed);
}

void RunTimeIoCheck(int result_code) {
  if (result_code == 0) return;
  // Nothing checked this operation, so the program cannot go on; the cursor stays as it is.
  WriteLine(Text("E/A-Fehler ") + NumberText(result_code) +
            Text(" beim Verzeichniswechsel, das Programm wird beendet."));
  EndProcess(result_code);
}

}  // namespace einricht

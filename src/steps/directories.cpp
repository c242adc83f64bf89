// Makes sure the target drive is reachable and large enough, then creates the installation's
// directory tree, parents first.
#include "steps/directories.h"

#include <string>

#include "services/endings.h"
#include "services/file_queries.h"
#include "shared/console_writes.h"
#include "shared/program_state.h"
#include "shared/status_line.h"
#include "shared/texts.h"

namespace einricht {
namespace {

// The number right-aligned in a field of eight; a longer one is written in full.
std::string RightAligned(std::int32_t value) {
  std::string digits = NumberText(value);
  if (digits.size() < 8) digits.insert(0, 8 - digits.size(), ' ');
  return digits;
}

}  // namespace

void CheckFreeSpace(std::string_view install_path, std::int32_t required_bytes) {
  const std::string path = Cut(install_path, kPathLength);
  const std::string probe = path.substr(0, 1) + ":\\*.*";
  if (!PathExists(probe)) {
    ShowStatus(Cut(Text("Zugriffsfehler auf Ziellaufwerk:") + path, kTextLength));
    EndProgram(kExitFailed);
  }

  const std::int32_t available = FreeDiskSpace(path);
  if (available >= required_bytes) return;

  platform.console->ClearScreen();
  WriteLine(Text("Auf dem Ziellaufwerk sind nur   ") + RightAligned(available) + " Bytes frei.");
  WriteLine(Text("Es werden aber für das Programm ") + RightAligned(required_bytes) +
            Text(" Bytes benötigt!"));
  WriteLine(Text("Die Installation wird deswegen abgebrochen!"));
  EndProgram(kExitFailed);
}

void CreateDirectoryTree(std::string_view install_path, std::uint16_t user_count) {
  const std::string path = Cut(install_path, kPathLength);
  // The count is signed for the steps: 0 to 32767.
  const int users = static_cast<std::int16_t>(user_count);

  EnsurePath(path);
  if (users > 1) {
    for (int i = 1; i <= users; ++i)
      EnsurePath(Cut(path + "USER_" + std::to_string(i) + "\\", kPathLength));
  }
  for (const char* below : {"FONTS\\", "TEXTE\\", "TEXTE\\HANDBUCH\\", "SYS\\", "TEMP\\", "DB\\"})
    EnsurePath(Cut(path + below, kPathLength));
}

void EnsurePath(std::string_view directory) {
  if (directory.empty()) return;
  const std::string path(directory.substr(0, directory.size() - 1));
  // A drive root ("C:" of C:\) exists once the access test has passed; it is never made.
  if (path.size() <= 2) return;

  // The last backslash of the path, counted from 1; 1 when there is none after the first
  // character.
  std::size_t k = path.size();
  while (k > 1 && path[k - 1] != '\\') --k;
  // Stops the climb below the drive root: the root itself is never tested or made.
  if (k > 3) EnsurePath(path.substr(0, k));

  if (PathExists(path)) return;
  IoStatus = static_cast<std::int16_t>(platform.dos->MakeDirectory(path));
  if (IoStatus == 0) return;

  platform.console->ClearScreen();
  WriteLine(Text("Der Pfad '") + path + Text("' kann nicht angelegt werden!"));
  WriteLine(Text("Die Installation wird daher abgebrochen!"));
  EndProgram(kExitFailed);
}

}  // namespace einricht

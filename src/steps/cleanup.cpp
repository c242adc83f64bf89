// Clears what an earlier version left in the target directory: the font tree (when the user
// agrees) and the fixed list of old program, data and text files.
#include "steps/cleanup.h"

#include <array>
#include <string>

#include "screen/key_reads.h"
#include "services/answers.h"
#include "services/endings.h"
#include "services/file_queries.h"
#include "shared/console_writes.h"
#include "shared/cursor.h"
#include "shared/program_state.h"
#include "shared/status_line.h"
#include "shared/texts.h"

namespace einricht {
namespace {

constexpr std::uint8_t kCtrlX = 24;
// The size of the installation data record of the current version.
constexpr std::int32_t kCurrentDataFileSize = 654;

struct OldFileGroup {
  const char* subdirectory;           // below the install path, "" for the path itself
  std::array<const char*, 12> files;  // nullptr ends a shorter group
};

const std::array<OldFileGroup, 3> kOldFiles = {{
    {"",
     {"talvek.exe", "talvek.ovr", "einricht.exe", "anlage.dat", "anlage.exe", "zeichtab.exe",
      "typstart.exe", "wegraum.exe", "tonwahl.exe", "bildkat.exe", "rix.exe", "rix.ovr"}},
    {"SYS\\",
     {"lex.dat", "rasch.lx", "hinweis.dat", "k.pic", "hilfe.txt", "einstell.dat", "typliste.txt",
      "typliste.dat", "geraete.txt", "ablage.dat", nullptr, nullptr}},
    {"TEXTE\\",
     {"probe.pcx", "probe1.pcx", "lektion.txt", "zuerst.txt", nullptr, nullptr, nullptr, nullptr,
      nullptr, nullptr, nullptr, nullptr}},
}};

std::uint8_t UpperCaseAscii(std::uint8_t key) {
  return (key >= 'a' && key <= 'z') ? static_cast<std::uint8_t>(key - 'a' + 'A') : key;
}

// True when the user answered the question with J; Ctrl-X and Ctrl-C end the installation.
bool AskToDeleteFonts(const std::string& fonts_pattern) {
  Console& console = *platform.console;
  FlushKeyboard();
  console.ClearScreen();
  WriteLine(Text("Sie haben bereits eine ältere TALVEK-Version installiert."));
  WriteLine(Text("Da die vorhandenen Schriften nicht kompatibel zu der neuen TALVEK-Version"));
  WriteLine(Text("sind, können die alten Schriften gelöscht werden."));
  WriteLine(Text("Soll das Verzeichnis ") + fonts_pattern + Text(" komplett mit allen Dateien"));
  ShowStatus(Text("Drücken Sie STRG-X oder CTRL-X zum Abbruch der Installation."));
  console.Write(Text("und Unterverzeichnissen gelöscht werden? (j/n)"));

  RestoreCursorShape();
  ScreenReadingKeys = "the question whether to delete the old fonts";
  AskQuestion(Question::kOldFonts);
  std::uint8_t key = UpperCaseAscii(ReadKeyOrCancel());
  console.Write(std::string(1, static_cast<char>(key)));
  console.LineEnd();
  HideCursor();

  if (key == kCtrlX) AbortByUser();
  return key == 'J';
}

}  // namespace

void CheckEarlierVersion(std::string_view install_path) {
  const std::string path = Cut(install_path, kPathLength);
  // Not cut: a pattern that does not fit is left alone by DeleteTree rather than cut into
  // another directory's name.
  const std::string fonts_pattern = path + "FONTS\\" + "*.*";
  if (!DirectoryExists(Cut(path + "FONTS\\", kPathLength))) return;
  const std::string marker = Cut(path + "anlage.dat", kPathLength);
  if (!PathExists(marker)) return;
  if (FileSizeOf(marker) == kCurrentDataFileSize) return;
  if (AskToDeleteFonts(fonts_pattern)) DeleteTree(fonts_pattern);
}

void DeleteOldFiles(std::string_view install_path) {
  const std::string path = Cut(install_path, kPathLength);
  for (const OldFileGroup& group : kOldFiles) {
    const std::string directory = Cut(path + group.subdirectory, kPathLength);
    if (!DirectoryExists(directory)) continue;
    for (const char* file : group.files) {
      if (file == nullptr) break;
      DeleteAndReport(Cut(directory + file, kPathLength));
    }
  }
}

// Every path is built whole and an entry whose path does not fit is skipped: cutting it would
// name another entry, which would then be deleted in its place.
void DeleteTree(std::string_view pattern) {
  if (pattern.size() > kPathLength) return;
  const std::string directory(pattern.substr(0, pattern.find_last_of('\\') + 1));
  Dos& dos = *platform.dos;

  DirectorySearch files;
  for (int status = dos.FindFirst(pattern, kArchive, files); status == 0;
       status = dos.FindNext(files)) {
    if (!IsPlainFile(files.entry.attribute)) continue;
    const std::string file = directory + files.entry.name;
    if (file.size() <= kPathLength) DeleteAndReport(file);
  }

  DirectorySearch subdirectories;
  for (int status = dos.FindFirst(pattern, kDirectory, subdirectories); status == 0;
       status = dos.FindNext(subdirectories)) {
    if (!IsSubdirectory(subdirectories.entry.attribute, subdirectories.entry.name)) continue;
    const std::string below = directory + subdirectories.entry.name + "\\*.*";
    if (below.size() <= kPathLength) DeleteTree(below);
  }

  // A directory that still holds hidden or system entries stays, without a word.
  if (directory.size() > 1) dos.RemoveDirectory(directory.substr(0, directory.size() - 1));
}

void DeleteAndReport(std::string_view path) {
  if (DeleteIfPresent(path)) {
    ShowStatus(Cut(Text("Datei ") + std::string(path) + Text(" wurde gelöscht"), kTextLength));
  }
}

bool DeleteIfPresent(std::string_view path) {
  if (!PathExists(path)) return false;
  SetCurrentFileName(path);
  IoStatus = static_cast<std::int16_t>(platform.dos->DeleteFile(Cut(path, kPathLength)));
  IoCheckSilent();
  return true;
}

bool IsPlainFile(std::uint8_t attribute) {
  return (attribute & (kDirectory | kVolumeLabel)) == 0;
}

bool IsSubdirectory(std::uint8_t attribute, std::string_view name) {
  return (attribute & kDirectory) != 0 && name != "." && name != "..";
}

}  // namespace einricht

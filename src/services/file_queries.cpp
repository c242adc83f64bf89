// The file and disk queries every step shares, and the silent fatal check.
#include "services/file_queries.h"

#include <algorithm>

#include "platform/dos_codes.h"
#include "platform/ending/process_end.h"
#include "platform/text/dos_name_rules.h"
#include "services/answers.h"
#include "services/endings.h"
#include "services/io_errors.h"
#include "shared/program_state.h"
#include "shared/status_line.h"
#include "shared/texts.h"

namespace einricht {

namespace {

// Every kind of directory entry counts for the existence search.
constexpr std::uint8_t kAnyEntry = 63;
// Only read the size, and let no one write meanwhile.
constexpr std::uint8_t kReadDenyWrite = 32;
constexpr std::uint16_t kDisketteCountBits = 0xC0;

bool OneDisketteDrive() {
  return (platform.bios->EquipmentList() & kDisketteCountBits) == 0;
}

}  // namespace

bool PathExists(std::string_view path) {
  const std::string pattern = Cut(path, kPathLength);
  // A single diskette drive answers to B as well; asking for it would prompt for a diskette.
  if (!pattern.empty() && AsciiUpper(pattern[0]) == 'B' && OneDisketteDrive()) return false;
  DirectorySearch search;
  // An empty path names no entry at all: file not found, without asking the drive.
  const int search_status =
      pattern.empty() ? kFileNotFound : platform.dos->FindFirst(pattern, kAnyEntry, search);
  IoStatus = 0;
  IoCheckSilent();
  if (search_status == 0) return true;
  // An empty directory searched for everything still exists.
  if (search_status == kNoMoreFiles) return pattern.find("*.*") != std::string::npos;
  return false;
}

bool DirectoryExists(std::string_view path) {
  std::string text = Cut(path, kPathLength);
  if (text.empty()) return false;
  std::erase(text, ' ');
  std::string directory = SplitPath(text).directory;
  if (directory.empty() || directory.back() != '\\')
    directory = Cut(directory + '\\', kDirectoryPartLength);
  return PathExists(directory + "*.*");
}

std::int32_t FileSizeOf(std::string_view path) {
  SetCurrentFileName(path);
  FileHandle handle = 0;
  IoStatus =
      static_cast<std::int16_t>(platform.dos->OpenFile(CurrentFileName, kReadDenyWrite, handle));
  IoCheckSilent();
  std::int32_t size = 0;
  IoStatus = static_cast<std::int16_t>(platform.dos->FileSize(handle, size));
  IoCheckSilent();
  IoStatus = static_cast<std::int16_t>(platform.dos->CloseFile(handle));
  IoCheckSilent();
  return size;
}

std::int32_t FreeDiskSpace(std::string_view path) {
  const std::string text = Cut(path, kPathLength);
  int drive_number = 0;  // the current drive
  if (std::optional<char> named = DriveLetterOf(text)) {
    const char letter = *named;
    if (letter < 'A' || letter > 'Z') return -1;
    drive_number = letter - 'A' + 1;
  }
  return platform.dos->FreeBytes(drive_number);
}

std::int32_t SmallerOf(std::int32_t a, std::int32_t b) {
  return a < b ? a : b;
}

std::string NumberText(std::int32_t value) {
  return std::to_string(value);
}

void WaitForKey() {
  AskQuestion(Question::kAnyKey);
  platform.console->ReadKey();
}

void IoCheckSilent() {
  if (IoStatus == 0) return;
  // The cursor shape is left as it is; the line tells why the installation stopped.
  ShowStatus(Text("Fehler:") + IoErrorText());
  EndProcess(kExitFailed);
}

}  // namespace einricht

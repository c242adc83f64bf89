// Fills the new tree from the "SYSTEM" diskette: each group copied and its archive unpacked in
// place, the users' start batch files, the fonts, and the page files.
#include "steps/copy_and_extract.h"

#include <array>
#include <string>

#include "screen/diskette_prompt.h"
#include "services/file_copy.h"
#include "services/io_errors.h"
#include "shared/program_state.h"
#include "shared/status_line.h"
#include "shared/texts.h"
#include "steps/child_runner.h"
#include "steps/fonts.h"

namespace einricht {
namespace {

constexpr std::uint32_t kPageRecordSize = 12288;
constexpr int kPageRecords = 113;

struct CopyGroup {
  const char* message;
  const char* below;  // the group's directory below TALVEK\ on the diskette and below P
  const char* archive;
};

const std::array<CopyGroup, 3> kLaterGroups = {{
    {"Texte kopieren", "TEXTE\\", "TXT"},
    {"Handbuch kopieren", "TEXTE\\HANDBUCH\\", "HANDBUCH"},
    {"Hilfsdateien kopieren", "SYS\\", "SYS"},
}};

// Stores the result in IoStatus and ends the program with the error text when it failed.
void Checked(int result_code) {
  IoStatus = static_cast<std::int16_t>(result_code);
  IoCheckWithMessage();
}

// Creates the file and writes the pieces, one write each; it replaces one of the same name only
// when it is complete, so a failure keeps the old file.
template <typename WritePieces>
void WriteFileChecked(const std::string& path, WritePieces write_pieces) {
  Dos& dos = *platform.dos;
  SetCurrentFileName(path);
  FileHandle handle = -1;
  Checked(dos.CreateFile(CurrentFileName, handle, CreateMode::kReplaceWhenClosed));
  write_pieces([&](const void* bytes, std::uint32_t count) {
    Checked(dos.WriteFile(handle, bytes, count));
  });
  Checked(dos.CloseFile(handle));
}

void WriteUserBatchFile(const std::string& path, int user) {
  const std::string number = std::to_string(user);
  const std::array<std::string, 6> lines = {
      "ECHO OFF",   path.substr(0, 2), Cut("CD " + path + "USER_" + number, kTextLength),
      "..\\TALVEK", "CD ..",           "ECHO ON",
  };
  WriteFileChecked(Cut(path + "USER_" + number + ".BAT", kPathLength), [&](auto write) {
    for (const std::string& line : lines) {
      const std::string ended = line + "\r\n";
      write(ended.data(), static_cast<std::uint32_t>(ended.size()));
    }
  });
}

// The records hold nothing but zero bytes: the application fills them itself.
void WritePageFile(const std::string& path) {
  static const std::array<std::uint8_t, kPageRecordSize> kEmptyRecord{};
  WriteFileChecked(path, [&](auto write) {
    for (int record = 1; record <= kPageRecords; ++record)
      write(kEmptyRecord.data(), kPageRecordSize);
  });
}

}  // namespace

bool CopyAndExtract(char source_drive, std::string_view install_path, PrinterSet printers,
                    std::uint16_t user_count) {
  const std::string path = Cut(install_path, kPathLength);
  const std::string source = std::string(1, source_drive) + ":\\";
  // The count is signed for the steps: 0 to 32767.
  const int users = static_cast<std::int16_t>(user_count);

  if (!DisketteLabelPresent(source_drive, "SYSTEM")) {
    if (!PromptForDiskette(source_drive, "SYSTEM")) return false;
  }

  ShowStatus("Programm kopieren");
  CopyMatching(source + "EINRICHT.EXE", Cut(path + "EINRICHT.EXE", kPathLength));
  CopyMatching(source + "TALVEK\\*.*", Cut(path + "*.*", kPathLength));
  RunArchive(path, "TK");

  for (const CopyGroup& group : kLaterGroups) {
    ShowStatus(group.message);
    const std::string target = Cut(path + group.below, kPathLength);
    CopyMatching(Cut(source + "TALVEK\\" + group.below + "*.*", kPathLength),
                 Cut(target + "*.*", kPathLength));
    RunArchive(target, group.archive);
  }

  ShowStatus("Netzbenutzerdateien erzeugen");
  if (users > 1) {
    for (int i = 1; i <= users; ++i) WriteUserBatchFile(path, i);
  }

  ShowStatus("Schriften kopieren");
  InstallFonts(printers, Cut(path + "FONTS\\", kPathLength), source_drive);

  ShowStatus("Seitendatei erzeugen");
  for (int i = 1; i <= users; ++i) {
    WritePageFile(users == 1
                      ? Cut(path + "SYS\\ABLAGE.DAT", kPathLength)
                      : Cut(path + "USER_" + std::to_string(i) + "\\ABLAGE.DAT", kPathLength));
  }
  return true;
}

void CopyMatching(std::string_view source_pattern, std::string_view target_pattern) {
  Dos& dos = *platform.dos;
  const std::string source = Cut(source_pattern, kPathLength);
  DirectorySearch search;
  int status = dos.FindFirst(source, kArchive, search);
  if (status != 0) {
    // A group that is not on the diskette is skipped in silence; a diskette that cannot be read
    // any more (taken out, gone bad) would leave an incomplete installation reported as done.
    if (status >= 150) {
      SetCurrentFileName(source);
      IoStatus = static_cast<std::int16_t>(status);
      IoCheckWithMessage();
    }
    return;
  }

  const std::string target_directory = SplitPath(Cut(target_pattern, kPathLength)).directory;
  const std::string source_directory = SplitPath(source).directory;
  for (; status == 0; status = dos.FindNext(search))
    CopyOneFile(Cut(source_directory + search.entry.name, kPathLength),
                Cut(target_directory + search.entry.name, kPathLength));
}

}  // namespace einricht

// The font step: PACK.EXE from the "System" diskette, run in the target directory, and the
// fonts of the chosen printers extracted from the PACK.DAT it leaves there.
#include "steps/fonts.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/heap.h"
#include "screen/diskette_prompt.h"
#include "services/endings.h"
#include "services/file_copy.h"
#include "services/file_queries.h"
#include "services/io_errors.h"
#include "shared/console_writes.h"
#include "shared/program_state.h"
#include "shared/status_line.h"
#include "shared/texts.h"
#include "steps/child_runner.h"
#include "steps/font_archive.h"
#include "steps/font_outputs.h"
#include "steps/font_paths.h"

namespace einricht {

namespace {

// Brings the fonts of a printer set into the target directory, in steps that build on each other.
// InstallFonts fetches and runs the archive program, ExtractFontsForPrinters judges the archive
// and then makes one pass per font extension, and the archive is deleted last because each pass
// opens it anew. The target directory is joined to file names as it stands, so it has to end in a
// backslash. Results of DOS calls go through IoStatus, and the name of the file being worked on is
// set beforehand with SetCurrentFileName.
constexpr std::uint8_t kReadOnlyOpen = 0;  // the archive is only read
constexpr std::uint32_t kCopyBufferSize = 65535;
// Must not exceed kCopyBufferSize, since CopyEntryData reads blocks of this size into that buffer.
constexpr std::uint32_t kTransferSize = 65000;
constexpr int kPathRow = 20;
constexpr int kAbortRow = 22;
// Heads the list of passes whatever printers are chosen.
constexpr const char* kScreenFontExtension = ".SCR";

// Leaves the result in IoStatus, where IoCheckSilent looks for it; a failure ends the program, so
// callers go on without testing anything.
void Check(int result_code) {
  IoStatus = static_cast<std::int16_t>(result_code);
  IoCheckSilent();
}

std::string ArchivePath(std::string_view target_directory) {
  return Cut(std::string(target_directory) + "PACK.DAT", kPathLength);
}

// PACK.DAT opened and its header read into the entry area; the caller closes it.
struct OpenArchive {
  FileHandle handle = 0;
  std::uint16_t count = 0;
  // The directory stored in the archive; FontOutputPath takes it together with the target
  // directory to turn an entry's path into an output path.
  FontText base_path;
};

// The three reads follow the layout of the file, entry area, count, base path, and rely on the
// file position moving on, so their order is fixed. Nothing is judged yet: callers must ask
// HeaderSound before they use the count.
OpenArchive OpenAndReadHeader(const std::string& archive_path, HeapBlock& entry_area) {
  OpenArchive archive;
  SetCurrentFileName(archive_path);
  Check(platform.dos->OpenFile(archive_path, kReadOnlyOpen, archive.handle));
  std::uint8_t count[kFontCountSize];
  std::uint8_t base_path[kFontTextFieldSize];
  Check(platform.dos->ReadFile(archive.handle, entry_area.data(), kFontEntryAreaSize));
  Check(platform.dos->ReadFile(archive.handle, count, sizeof count));
  Check(platform.dos->ReadFile(archive.handle, base_path, sizeof base_path));
  archive.count = ReadFontCount(count);
  archive.base_path = ReadFontText(base_path);
  return archive;
}

[[noreturn]] void RefuseArchive(const std::string& archive_path) {
  ShowStatus(Text("Das Schriftenarchiv ") + archive_path + Text(" ist beschädigt!"));
  WriteAt(1, kAbortRow, Text("Die Installation wird abgebrochen!"));
  platform.console->LineEnd();
  EndProgram(kExitFailed);
}

// The bound on the count keeps the entry loops inside the entry area, which has kFontEntrySlots
// slots. A full table passes, and so does a count of 0, which extracts nothing.
bool HeaderSound(const OpenArchive& archive) {
  return archive.count <= kFontEntrySlots && !archive.base_path.overlong;
}

// The order of the list is the order of the passes: screen fonts, then the chosen classes as
// kPrinterClasses lists them. An empty printer set still yields the screen fonts.
std::vector<std::string> PassExtensions(const PrinterSet& printers) {
  std::vector<std::string> extensions{kScreenFontExtension};
  for (const PrinterClass& printer_class : kPrinterClasses)
    if (HasTypeOf(printers, printer_class)) extensions.push_back(printer_class.font_extension);
  return extensions;
}

// Refuses the archive unless every entry the passes take can be extracted soundly, so that a
// damaged archive writes nothing at all.
void CheckFontArchive(std::string_view target_directory,
                      const std::vector<std::string>& extensions) {
  // Cut just as ExtractFontFiles cuts it, so the output paths judged here are the ones written
  // later.
  const std::string replacement = Cut(target_directory, kPathLength);
  const std::string archive_path = ArchivePath(replacement);
  HeapBlock entry_area(*platform.heap, kFontEntryAreaSize);
  const OpenArchive archive = OpenAndReadHeader(archive_path, entry_area);
  std::int32_t archive_size = 0;
  Check(platform.dos->FileSize(archive.handle, archive_size));
  // The entries are in memory and the size is known, so the file can be closed before anything is
  // judged.
  Check(platform.dos->CloseFile(archive.handle));
  if (!HeaderSound(archive)) RefuseArchive(archive_path);
  std::vector<std::string> outputs;
  for (std::uint32_t i = 1; i <= archive.count; ++i) {
    const FontEntry entry = FontEntryAt(entry_area.data(), i);
    const std::string extension = ExtensionPart(entry.path.text);
    // Entries that no pass will take are skipped unjudged; damage in a font for a printer not
    // chosen does not stop the installation.
    if (std::find(extensions.begin(), extensions.end(), extension) == extensions.end()) continue;
    const std::string output = FontOutputPath(entry.path.text, archive.base_path.text, replacement);
    if (!FontEntrySound(entry, output, replacement, archive_size)) RefuseArchive(archive_path);
    outputs.push_back(output);
  }
  // Clashes between two outputs show only once the whole list is collected, so this comes after
  // the loop.
  if (!OutputPathsFit(outputs, replacement, archive_path)) RefuseArchive(archive_path);
}

// Blanks 70 columns first, so that a short path leaves no tail of a longer one before it.
void ShowOutputPath(const std::string& output) {
  Console& console = *platform.console;
  console.MoveCursor(1, kPathRow);
  console.Write(std::string(70, ' '));
  console.LineEnd();
  console.MoveCursor(1, kPathRow);
  console.Write(output);
  console.LineEnd();
}

// Expects the archive to stand at the start of the entry's data and the size not to be negative,
// as the cast would make it huge. A size of 150000 goes as two blocks of 65000 and a rest of
// 20000; a size of exactly 65000 goes as one block and a rest of 0.
void CopyEntryData(FileHandle archive, FileHandle output, std::int32_t size, HeapBlock& buffer) {
  std::uint32_t remaining = static_cast<std::uint32_t>(size);
  while (remaining >= kTransferSize) {
    Check(platform.dos->ReadFile(archive, buffer.data(), kTransferSize));
    Check(platform.dos->WriteFile(output, buffer.data(), kTransferSize));
    // Asked between blocks so that a long font can be stopped midway; the output is still open
    // then and has not replaced the old font.
    AbortIfCancelled();
    remaining -= kTransferSize;
  }
  Check(platform.dos->ReadFile(archive, buffer.data(), remaining));
  Check(platform.dos->WriteFile(output, buffer.data(), remaining));
}

}  // namespace

void InstallFonts(const PrinterSet& printers, std::string_view target_directory,
                  char source_drive) {
  if (!PromptForDiskette(source_drive, Text("System"))) AbortByUser();
  const std::string target(target_directory);
  CopyOneFile(std::string(1, source_drive) + ":\\PACK.EXE", target + "PACK.EXE");
  RunArchive(target, "PACK");
  ExtractFontsForPrinters(target, printers);
  // Possible only after the last pass. The copied PACK.EXE needs no delete here, as it is already
  // gone once RunArchive is done.
  DeleteOrAbort(target + "PACK.DAT");
  ShowStatus(Text("Die Schriften wurden erfolgreich installiert"));
}

// One list serves both the check and the passes, so no entry is written that the check skipped.
// Fonts come out grouped by extension, not in archive order.
void ExtractFontsForPrinters(std::string_view target_directory, const PrinterSet& printers) {
  const std::vector<std::string> extensions = PassExtensions(printers);
  CheckFontArchive(target_directory, extensions);
  for (const std::string& extension : extensions) ExtractFontFiles(target_directory, extension);
}

// One pass over the archive. The entry table stays in memory while the file position moves among
// the font data, which is why both heap blocks are held for the whole pass.
void ExtractFontFiles(std::string_view target_directory, std::string_view extension) {
  const std::string replacement = Cut(target_directory, kPathLength);
  const std::string archive_path = ArchivePath(replacement);
  HeapBlock entry_area(*platform.heap, kFontEntryAreaSize);
  HeapBlock copy_buffer(*platform.heap, kCopyBufferSize);
  const OpenArchive archive = OpenAndReadHeader(archive_path, entry_area);
  std::int32_t archive_size = 0;
  Check(platform.dos->FileSize(archive.handle, archive_size));
  if (!HeaderSound(archive)) RefuseArchive(archive_path);

  for (std::uint32_t i = 1; i <= archive.count; ++i) {
    const FontEntry entry = FontEntryAt(entry_area.data(), i);
    if (ExtensionPart(entry.path.text) != extension) continue;
    const std::string output = FontOutputPath(entry.path.text, archive.base_path.text, replacement);
    // The whole archive was checked before the first pass; this only guards a direct call.
    if (!FontEntrySound(entry, output, replacement, archive_size)) RefuseArchive(archive_path);
    ShowOutputPath(output);
    // CreateFile needs the directory in place. For C:\TALVEK\FONTS\LASER\KURSIV.LAS the levels
    // TALVEK, FONTS and LASER are looked at in turn and the missing ones made.
    if (!DirectoryExists(output)) CreateDirectoryLevels(DirectoryPart(output));
    // The position is still behind the header or the previous font, and skipped entries leave
    // gaps, so each copy seeks its own offset.
    Check(platform.dos->SeekFile(archive.handle, entry.offset));
    FileHandle font = 0;
    SetCurrentFileName(output);
    // Written aside and put in place when closed, so a failure keeps the old font.
    Check(platform.dos->CreateFile(output, font, CreateMode::kReplaceWhenClosed));
    CopyEntryData(archive.handle, font, entry.size, copy_buffer);
    // Before the close puts the font in place: a cancelled pass leaves its old version.
    AbortIfCancelled();
    Check(platform.dos->CloseFile(font));
  }
  // The current name is still that of the last font written; the close below concerns the archive
  // again.
  SetCurrentFileName(archive_path);
  Check(platform.dos->CloseFile(archive.handle));
}

// Deletes by CurrentFileName, the path as SetCurrentFileName has stored it. Unlike Check, a
// failure here shows its error text and the abort line before the program ends.
void DeleteOrAbort(std::string_view path) {
  SetCurrentFileName(path);
  IoStatus = static_cast<std::int16_t>(platform.dos->DeleteFile(CurrentFileName));
  if (IoStatus == 0) return;
  ShowStatus(IoErrorText());
  WriteLine(Text("Die Installation wird abgebrochen!"));
  EndProgram(kExitFailed);
}

}  // namespace einricht

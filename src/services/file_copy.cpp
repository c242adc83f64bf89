// Copies one file byte for byte through one heap buffer, showing the source on row 20.
#include "services/file_copy.h"

#include <string>

#include "platform/dos_codes.h"
#include "platform/heap.h"
#include "services/endings.h"
#include "services/file_queries.h"
#include "services/io_errors.h"
#include "shared/program_state.h"
#include "shared/texts.h"

namespace einricht {

namespace {

constexpr int kProgressRow = 20;
constexpr std::int32_t kLargestChunk = 65535;
constexpr std::uint8_t kReadAccess = 0;  // the source is only read

void ShowProgress(const std::string& source) {
  platform.console->MoveCursor(1, kProgressRow);
  platform.console->ClearToEndOfRow();
  platform.console->Write(Text("Kopiere ") + source);
}

// Without a single free byte the chunk loop could never move on.
[[noreturn]] void NoBufferMemory() {
  IoStatus = kNotEnoughMemory;
  platform.console->ClearScreen();
  platform.console->Write(Text("Fehler:Kein Speicher für den Kopierpuffer frei"));
  platform.console->LineEnd();
  EndProgram(kExitFailed);
}

}  // namespace

void CopyOneFile(std::string_view source_path, std::string_view destination_path) {
  const std::string source = Cut(source_path, kPathLength);
  const std::string destination = Cut(destination_path, kPathLength);
  Dos& dos = *platform.dos;

  ShowProgress(source);

  const auto buffer_size =
      static_cast<std::uint16_t>(SmallerOf(platform.heap->LargestFreeBlock(), kLargestChunk));
  if (buffer_size == 0) NoBufferMemory();
  HeapBlock buffer(*platform.heap, buffer_size);

  SetCurrentFileName(source);
  FileHandle source_file = 0;
  IoStatus = static_cast<std::int16_t>(dos.OpenFile(source, kReadAccess, source_file));
  IoCheckWithMessage();
  std::int32_t remaining = 0;
  IoStatus = static_cast<std::int16_t>(dos.FileSize(source_file, remaining));
  IoCheckWithMessage();

  SetCurrentFileName(destination);
  FileHandle destination_file = 0;
  // Written aside and put in place by the close: a copy that fails half-way keeps the old file.
  IoStatus = static_cast<std::int16_t>(
      dos.CreateFile(destination, destination_file, CreateMode::kReplaceWhenClosed));
  IoCheckWithMessage();

  // At least one pass, so an empty source still reads and writes once.
  do {
    const std::uint16_t chunk =
        buffer_size <= remaining ? buffer_size : static_cast<std::uint16_t>(remaining);
    bool failed_reading = false;
    const int code =
        dos.CopyFileBytes(source_file, destination_file, buffer.data(), chunk, failed_reading);
    SetCurrentFileName(code != 0 && failed_reading ? source : destination);
    IoStatus = static_cast<std::int16_t>(code);
    IoCheckWithMessage();
    AbortIfCancelled();
    remaining -= chunk;
  } while (remaining > 0);

  SetCurrentFileName(destination);
  IoStatus = static_cast<std::int16_t>(dos.CloseFile(destination_file));
  IoCheckWithMessage();
  SetCurrentFileName(source);
  IoStatus = static_cast<std::int16_t>(dos.CloseFile(source_file));
  IoCheckWithMessage();
}

}  // namespace einricht

// Runs a self-extracting archive in its directory, keeps the setup's screen and memory safe
// around every child program, and ends a step whose child could not be run.
#include "steps/child_runner.h"

#include <array>
#include <cstdint>
#include <string>

#include "platform/dos_codes.h"
#include "platform/ending/process_end.h"
#include "services/endings.h"
#include "shared/program_state.h"
#include "shared/status_line.h"
#include "shared/texts.h"

namespace einricht {

namespace {

constexpr std::uint16_t kVideoModeBits = 0x30;
constexpr std::uint16_t kMonochromeMode = 0x30;
// The program's block below the heap: code, data and the 32000-byte stack, in paragraphs.
constexpr std::uint32_t kBelowHeapParagraphs = (65536 + 32000) / 16;

// The setup screen while a child runs on a monochrome display, which has no second page.
std::array<std::uint8_t, 4000> saved_screen;

bool MonochromeDisplay() {
  return (platform.bios->EquipmentList() & kVideoModeBits) == kMonochromeMode;
}

std::uint32_t ParagraphsUpTo(std::int32_t heap_bytes) {
  return kBelowHeapParagraphs + (static_cast<std::uint32_t>(heap_bytes) + 15) / 16;
}

}  // namespace

void RunArchive(std::string_view directory, std::string_view base_name) {
  std::string archive_directory = Cut(directory, kPathLength);
  const std::string name = Cut(base_name, kPathLength);
  if (!archive_directory.empty() && archive_directory.back() == '\\') archive_directory.pop_back();
  RunTimeIoCheck(platform.dos->ChangeDirectory(archive_directory));
  const std::string program = Cut(archive_directory + "\\" + name + ".EXE", kTextLength);

  SaveScreenForChild();
  ReleaseMemoryForChild();
  platform.dos->SwapInterruptVectors();
  // What the archive does is its own business; a failed run shows in the steps after it.
  const int run_result = RunChildProgram(program, "");
  platform.dos->SwapInterruptVectors();
  RestoreScreenAfterChild();
  ReclaimMemoryAfterChild();
  EndIfChildNotRun(program, run_result);

  IoStatus = static_cast<std::int16_t>(platform.dos->DeleteFile(program));
}

int RunChildProgram(std::string_view program, std::string_view tail) {
  ScreenReadingKeys = "the child program " + std::string(program);
  return platform.dos->RunProgram(program, tail);
}

void EndIfChildNotRun(std::string_view program, int run_result) {
  if (run_result == 0 || run_result == kFileNotFound) return;
  if (run_result == kRunCancelled) AbortByUser();
  const std::string why = run_result == kRunTimedOut ? Text(" lief zu lange und wurde abgebrochen")
                                                     : Text(" kann nicht gestartet werden");
  ShowStatus(Text("Fehler:") + std::string(program) + why);
  EndProcess(kExitFailed);
}

void SaveScreenForChild() {
  if (MonochromeDisplay()) {
    saved_screen = platform.bios->ReadScreenMemory();
    platform.console->ClearScreen();
  } else {
    platform.bios->SelectDisplayPage(1);
  }
}

void RestoreScreenAfterChild() {
  if (MonochromeDisplay()) {
    platform.console->ClearScreen();
    platform.bios->WriteScreenMemory(saved_screen);
  } else {
    platform.bios->SelectDisplayPage(0);
  }
}

void ReleaseMemoryForChild() {
  platform.dos->ResizeMemoryBlock(ParagraphsUpTo(platform.heap->Held()));
}

void ReclaimMemoryAfterChild() {
  platform.dos->ResizeMemoryBlock(ParagraphsUpTo(Heap::kLargestHeap));
}

}  // namespace einricht

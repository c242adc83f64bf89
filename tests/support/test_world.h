// A headless world for in-process tests: temporary host directories mapped as drives, the
// headless console fed by a key script, the host DOS and BIOS, installed in `platform`.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/headless/headless_console.h"
#include "platform/host/host_bios.h"
#include "platform/host/host_dos.h"
#include "platform/trace.h"
#include "shared/program_state.h"
#include "support/host_files.h"

namespace einricht::testing {

struct WorldOptions {
  std::string keys;    // key script text
  bool map_b = false;  // a second diskette drive
  bool monochrome = false;
  std::string start_directory = "C:\\";
  std::string program_path = "A:\\EINRICHT.EXE";
  std::int32_t heap_budget = Heap::kLargestHeap;
  // When set, the Dos it makes around the host DOS is installed as `platform.dos` (a fault
  // injector, a recorder); the host DOS stays reachable through dos().
  std::function<std::unique_ptr<Dos>(Dos& host)> wrap_dos = nullptr;
};

class TestWorld {
 public:
  // Makes a fresh temporary root with A/ and C/ (and B/ when asked), builds the platform
  // and installs it in `platform`; ResetProgramState() is called too.
  explicit TestWorld(WorldOptions options = {});
  ~TestWorld();  // uninstalls the platform and removes the temporary root

  const std::filesystem::path& Root() const { return temporary_.Path(); }
  std::filesystem::path Drive(char letter) const;  // host directory of a mapped drive
  // Writes a host file (creating parent directories), relative to a drive: File('A', "X/Y.DAT").
  void WriteFile(char drive, const std::string& relative, const std::string& content);
  std::optional<std::string> ReadFile(char drive, const std::string& relative) const;

  // Runs fn; answers the exit code when it ended the program (ProcessEnd), nullopt when it
  // returned.
  std::optional<int> Run(const std::function<void()>& fn);

  // Uninstalls the platform and closes the DOS layer as the program's end does (files written
  // aside are dropped), so that what is left on the drives can be inspected.
  void EndPlatform();

  // Row 1 to 25 of page 0 as UTF-8 text, 80 columns; RowText trims trailing blanks.
  std::string Row(int row) const;
  std::string RowText(int row) const;
  // Foreground and background of a cell (screen coordinates).
  int Foreground(int column, int row) const;
  int Background(int column, int row) const;
  const std::vector<std::string>& TraceLines() const;

  HeadlessConsole& console() { return *console_; }
  HostDos& dos() { return *dos_; }
  Dos* wrapper() { return wrapper_.get(); }  // null without WorldOptions::wrap_dos
  HostBios& bios() { return *bios_; }
  einricht::Heap& heap() { return *heap_; }

 private:
  TemporaryDirectory temporary_{"test"};
  std::unique_ptr<Trace> trace_;
  std::unique_ptr<HeadlessConsole> console_;
  std::unique_ptr<HostDos> dos_;
  std::unique_ptr<Dos> wrapper_;
  std::unique_ptr<HostBios> bios_;
  std::unique_ptr<einricht::Heap> heap_;
};

}  // namespace einricht::testing

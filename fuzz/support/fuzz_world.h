// The platform a fuzz input runs on: one temporary host directory per process holding the
// drives A: and C:, and a fresh headless console, DOS, BIOS and heap for every input.
#pragma once

#include <cstdint>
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

namespace einricht::fuzz {

// Ends the process with a message: an input broke a promise of the program.
[[noreturn]] void Violated(const std::string& what);
inline void Require(bool holds, const std::string& what) {
  if (!holds) Violated(what);
}

// Keys as the program reads them: every byte is a key, a 0 takes the next byte as its scan code.
std::vector<ScriptKey> KeysFromBytes(const std::uint8_t* data, std::size_t size);

class FuzzWorld {
 public:
  // The drives are emptied; the platform is installed in `platform`.
  FuzzWorld(std::vector<ScriptKey> keys, const std::string& start_directory,
            const std::string& program_path);
  ~FuzzWorld();
  FuzzWorld(const FuzzWorld&) = delete;
  FuzzWorld& operator=(const FuzzWorld&) = delete;

  static const std::filesystem::path& Root();  // made once per process, removed at its exit
  std::filesystem::path Drive(char letter) const { return Root() / std::string(1, letter); }
  void WriteFile(char drive, const std::string& relative, const std::string& bytes) const;

  // Runs fn; the exit code when it ended the program, nullopt when it returned.
  std::optional<int> Run(const std::function<void()>& fn);
  const TextScreen& Screen() { return console_->Screen(); }

 private:
  Trace trace_;
  std::unique_ptr<HeadlessConsole> console_;
  std::unique_ptr<HostDos> dos_;
  std::unique_ptr<HostBios> bios_;
  std::unique_ptr<Heap> heap_;
};

// Relative path -> "dir" or the file's bytes, for everything below a host directory (links as
// "link").
std::vector<std::pair<std::string, std::string>> HostTree(const std::filesystem::path& root);

}  // namespace einricht::fuzz

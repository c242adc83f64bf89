// The installer's platform inside one process, for the benchmarks and their small drivers alike
// (so it needs nothing of the benchmark library).
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/headless/headless_console.h"
#include "platform/heap.h"
#include "platform/host/host_bios.h"
#include "platform/host/host_dos.h"
#include "platform/trace.h"

namespace einricht::bench {

// Drives mapped to host directories, a headless console without keys, the host DOS and BIOS and
// the DOS-sized heap, installed in `platform`.
class InProcessWorld {
 public:
  // `name_view`: the name view's program the DOS engine sees the drives through; empty: none.
  InProcessWorld(const std::map<char, std::filesystem::path>& drives,
                 const std::string& start_directory, bool dos_sandbox = true,
                 int child_timeout_seconds = 600, const std::filesystem::path& name_view = {});
  ~InProcessWorld();
  InProcessWorld(const InProcessWorld&) = delete;
  InProcessWorld& operator=(const InProcessWorld&) = delete;

  // Runs fn; false with `error` naming the exit code when the program ended inside it.
  bool Run(const std::function<void()>& fn, std::string& error);
  HostDos& dos() { return *dos_; }

 private:
  std::unique_ptr<Trace> trace_;
  std::unique_ptr<HeadlessConsole> console_;
  std::unique_ptr<HostDos> dos_;
  std::unique_ptr<HostBios> bios_;
  std::unique_ptr<Heap> heap_;
};

}  // namespace einricht::bench

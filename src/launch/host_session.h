// launch/: the host options and the session that builds the platform from them for main.
// The platform of one run on the host, built from the host options: the trace, the console
// (headless or terminal), the DOS and BIOS services and the heap, and the end of the run.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/console.h"
#include "platform/headless/headless_console.h"
#include "platform/heap.h"
#include "platform/host/host_bios.h"
#include "platform/host/host_dos.h"
#include "launch/host_options.h"
#include "platform/terminal/session_recording.h"
#include "platform/trace.h"

namespace einricht {

class HostSession {
 public:
  // Null with a message for standard error when the run cannot start (an unreadable or
  // malformed key script, no terminal without --keys, a file that cannot be written); the run
  // then ends with kWrongOptions.
  static std::unique_ptr<HostSession> Open(const HostOptions& options,
                                           const std::filesystem::path& host_executable,
                                           std::string& error);
  ~HostSession();  // the console goes last but one, leaving the terminal as it was found

  Console& console() { return *console_; }
  Dos& dos() { return *dos_; }
  Bios& bios() { return *bios_; }
  Heap& heap() { return *heap_; }
  Trace& trace() { return *trace_; }

  // The end of the run: the last screen dump (headless) and `exit CODE` in the trace.
  int Finish(int exit_code);

 private:
  HostSession() = default;

  std::unique_ptr<Trace> trace_;
  std::unique_ptr<SessionRecording> recording_;  // outlives the console that writes to it
  std::unique_ptr<Console> console_;
  HeadlessConsole* headless_ = nullptr;  // console_ when headless
  std::unique_ptr<HostDos> dos_;
  std::unique_ptr<HostBios> bios_;
  std::unique_ptr<Heap> heap_;
};

constexpr int kWrongOptions = 64;

}  // namespace einricht

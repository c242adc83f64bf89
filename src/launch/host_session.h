// launch/: the host options and the session that builds the platform from them for main.
// The platform of one run on the host, built from the host options: the trace, the console
// (headless or terminal), the DOS and BIOS services and the heap, and the end of the run.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "launch/host_options.h"
#include "platform/console.h"
#include "platform/headless/headless_console.h"
#include "platform/headless/key_script.h"
#include "platform/heap.h"
#include "platform/host/host_bios.h"
#include "platform/host/host_dos.h"
#include "platform/terminal/session_recording.h"
#include "platform/trace.h"

namespace einricht {

inline constexpr int kWarningsShownMilliseconds = 3000;

class HostSession {
 public:
  // `keys`: the parsed key script when headless. Fails with a one-line message for standard
  // error when the run cannot start (no terminal without --keys, a file that cannot be
  // written); the run then ends with kExitWrongOptions.
  // `warnings`: what the run warns about at start, each a message without the program's name;
  // the session adds its own (a --cd directory that does not exist, DOS programs without the
  // name view, a locale without the German letters). Headless they go to standard error at
  // once; on a terminal they stand on it before the first screen until a key is pressed or
  // kWarningsShownMilliseconds pass, and WarningsToTellAgain() holds them for the end.
  static Result<std::unique_ptr<HostSession>> Open(const HostOptions& options,
                                                   std::vector<ScriptKey> keys,
                                                   const std::filesystem::path& host_executable,
                                                   std::vector<std::string> warnings);
  ~HostSession();  // the console goes last but one, leaving the terminal as it was found

  Console& console() { return *console_; }
  Dos& dos() { return *dos_; }
  Bios& bios() { return *bios_; }
  Heap& heap() { return *heap_; }
  Trace& trace() { return *trace_; }
  // Headless: where keys come from once the key script has none left.
  void SupplyKeysFrom(KeySupply* supply) {
    if (headless_) headless_->SupplyKeysFrom(supply);
  }

  // The end of the run, once the program no longer uses the platform: the last screen dump
  // (headless), the console's end (the terminal as it was found), every output file closed
  // and `exit CODE` as the trace's last line. Answers the exit code: kExitIncompleteOutput in
  // place of 0 when an output file could not be written completely; `failures` then holds a
  // line for each such file.
  int Finish(int exit_code, std::vector<std::string>& failures);
  // Headless: whether the run ended because the key script had no key left.
  bool KeyScriptRanOut() const { return key_script_ran_out_; }
  // On a terminal: the warnings of the start, which its first screen wiped, to be told again
  // once the terminal is given back.
  const std::vector<std::string>& WarningsToTellAgain() const { return warnings_; }
  // After Finish: why runs of the session went wrong where no screen could say, a line each.
  const std::vector<std::string>& Reasons() const { return reasons_; }

 private:
  HostSession() = default;

  struct OutputNames {
    std::string trace, screen, record;
  };
  OutputNames output_names_;  // as the options name them, for the report at the end

  std::unique_ptr<Trace> trace_;
  std::unique_ptr<SessionRecording> recording_;  // outlives the console that writes to it
  std::unique_ptr<Console> console_;
  HeadlessConsole* headless_ = nullptr;  // console_ when headless
  bool key_script_ran_out_ = false;
  std::vector<std::string> warnings_;
  std::vector<std::string> reasons_;
  std::unique_ptr<HostDos> dos_;
  std::unique_ptr<HostBios> bios_;
  std::unique_ptr<Heap> heap_;
};

}  // namespace einricht

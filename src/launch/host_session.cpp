#include "launch/host_session.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "platform/headless/key_script.h"
#include "platform/terminal/terminal_console.h"

namespace einricht {
namespace {

bool ReadKeyScript(const std::string& file, std::string& text) {
  if (file == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    return !std::cin.bad();
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

std::unique_ptr<HostSession> HostSession::Open(const HostOptions& options,
                                               const std::filesystem::path& host_executable,
                                               std::string& error) {
  std::unique_ptr<HostSession> session(new HostSession());
  TerminalConsole* terminal = nullptr;

  if (options.headless) {
    std::string script;
    std::string name = options.keys_file == "-" ? "standard input" : options.keys_file;
    if (!ReadKeyScript(options.keys_file, script)) {
      error = "cannot read the key script " + name;
      return nullptr;
    }
    KeyScriptResult keys = ParseKeyScript(script);
    if (!keys.error.empty()) {
      error = "key script " + name + ", " + keys.error;
      return nullptr;
    }
    session->trace_ = options.trace_file.empty() ? std::make_unique<Trace>()
                                                 : std::make_unique<Trace>(options.trace_file);
    HeadlessOptions headless{options.screen_file, options.screen_on_wait, options.real_time};
    auto console =
        std::make_unique<HeadlessConsole>(std::move(keys.keys), headless, *session->trace_);
    if (!console->ok()) {
      error = "cannot write the screen file " + options.screen_file;
      return nullptr;
    }
    session->headless_ = console.get();
    session->console_ = std::move(console);
  } else {
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
      error =
          "standard input and output are not a terminal; to run without one, give a key "
          "script with --keys FILE (--keys - reads it from standard input)";
      return nullptr;
    }
    session->trace_ = options.trace_file.empty() ? std::make_unique<Trace>()
                                                 : std::make_unique<Trace>(options.trace_file);
    auto console = std::make_unique<TerminalConsole>(*session->trace_);
    terminal = console.get();
    session->console_ = std::move(console);
  }
  if (!session->trace_->ok()) {
    error = "cannot write the trace file " + options.trace_file;
    return nullptr;
  }
  if (terminal && !options.record_file.empty()) {
    session->recording_ =
        SessionRecording::Open(options.record_file, kScreenColumns, kScreenRows, error);
    if (!session->recording_) return nullptr;
    terminal->RecordTo(session->recording_.get());
  }
  if (terminal && !terminal->Start()) {
    error = "cannot use the terminal";
    return nullptr;
  }

  HostDosOptions dos_options{options.start_directory, options.program_path, host_executable};
  const char* engine_environment = std::getenv("TALVEK_DOS_ENGINE");
  if (!options.dos_engine.empty()) {
    dos_options.dos_engine = options.dos_engine;
  } else if (engine_environment != nullptr && *engine_environment != '\0') {
    dos_options.dos_engine = engine_environment;
  }
  dos_options.child_timeout_seconds = options.child_timeout_seconds;
  session->dos_ =
      std::make_unique<HostDos>(options.drives, dos_options, *session->trace_, terminal);
  session->bios_ = std::make_unique<HostBios>(
      session->console_->Screen(), options.drives.IsMapped('B') ? 2 : 1, options.monochrome);
  session->heap_ = std::make_unique<Heap>();
  return session;
}

HostSession::~HostSession() {
  // The DOS layer holds the terminal for child runs; it goes before the console.
  dos_.reset();
  bios_.reset();
  console_.reset();
}

int HostSession::Finish(int exit_code) {
  if (headless_) headless_->DumpScreenAtExit();
  trace_->Record("exit " + std::to_string(exit_code));
  return exit_code;
}

}  // namespace einricht

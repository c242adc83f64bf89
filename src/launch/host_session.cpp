// Building the platform of one run from the host options, and ending the run.
#include "launch/host_session.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

#include "launch/messages.h"
#include "platform/exit_codes.h"
#include "platform/host/files/private_directory.h"
#include "platform/terminal/terminal_console.h"
#include "platform/text/cp437.h"
#include "platform/text/printable.h"

namespace einricht {
namespace {

constexpr int kStatusRow = 24;

// While a diskette drive's medium is read (half a minute from a real drive, before any prompt
// is drawn), the status line tells how far; what stood there comes back at its end.
std::function<void(char, int)> DeviceReadingOn(TextScreen& screen) {
  auto saved = std::make_shared<std::optional<std::array<std::uint8_t, 4000>>>();
  return [&screen, saved](char drive, int percent) {
    if (!*saved) *saved = screen.PageBytes();
    if (percent >= 100) {
      screen.SetPageBytes(**saved);
      saved->reset();
      return;
    }
    std::array<std::uint8_t, 4000> shown = **saved;
    const std::string text = std::string("Diskette in Laufwerk ") + drive + ": wird gelesen ... " +
                             std::to_string(percent) + " %";
    const std::uint8_t attribute = (screen.StartupAttribute() & 0xF0) | 0x0E;  // yellow
    for (int column = 0; column < kScreenColumns; ++column) {
      const std::size_t at =
          static_cast<std::size_t>(((kStatusRow - 1) * kScreenColumns + column) * 2);
      shown[at] =
          column < static_cast<int>(text.size()) ? static_cast<std::uint8_t>(text[column]) : ' ';
      shown[at + 1] = attribute;
    }
    screen.SetPageBytes(shown);
  };
}

// Builds one failure line for Finish. A path of "-" is named as standard output, so a trace sent
// there reads "the trace file standard output is incomplete: ..."; any other path goes through
// Printable first.
std::string Incomplete(const char* what, const std::string& path, const std::string& reason) {
  std::string name = path == "-" ? "standard output" : Printable(path);
  return std::string("the ") + what + " " + name + " is incomplete: " + reason;
}

// A --cd into a directory that is not there is no installation to add printers to: the setup
// installs afresh, which the user should know before it starts.
std::string StartDirectoryWarning(const HostOptions& options, Dos& dos) {
  const std::string& start = options.start_directory;
  if (start.size() < 3) return {};
  const std::vector<char> missing = MissingDirectoryDrives(options.drives);
  if (std::find(missing.begin(), missing.end(), start[0]) != missing.end()) return {};
  DirectorySearch search;
  const std::string pattern = start + (start.back() == '\\' ? "" : "\\") + "*.*";
  if (dos.FindFirst(pattern, kDirectory | kHidden | kSystem, search) != kPathNotFound) return {};
  return "warning: --cd " + Printable(Cp437ToUtf8(start)) +
         ": the directory does not exist, so no installation is found there and the setup "
         "installs afresh";
}

}  // namespace

Result<std::unique_ptr<HostSession>> HostSession::Open(const HostOptions& options,
                                                       std::vector<ScriptKey> keys,
                                                       const std::filesystem::path& host_executable,
                                                       std::vector<std::string> warnings) {
  std::unique_ptr<HostSession> session(new HostSession());
  session->output_names_ = {options.trace_file, options.screen_file, options.record_file};
  TerminalConsole* terminal = nullptr;
  DosChildConsole* dos_console = nullptr;

  if (options.headless) {
    session->trace_ = options.trace_file.empty() ? std::make_unique<Trace>()
                                                 : std::make_unique<Trace>(options.trace_file);
    HeadlessOptions headless{options.screen_file, options.screen_on_wait, options.real_time};
    auto console = std::make_unique<HeadlessConsole>(std::move(keys), headless, *session->trace_);
    if (!console->ok()) {
      return Failed("cannot write the screen file " + Printable(options.screen_file) + ": " +
                    console->ScreenFileFailure());
    }
    session->headless_ = console.get();
    dos_console = console.get();
    session->console_ = std::move(console);
  } else {
    const bool input_is_terminal = ::isatty(STDIN_FILENO);
    const bool output_is_terminal = ::isatty(STDOUT_FILENO);
    if (!input_is_terminal || !output_is_terminal) {
      const char* what = !input_is_terminal && !output_is_terminal
                             ? "standard input and output are not a terminal"
                         : !input_is_terminal ? "standard input is not a terminal"
                                              : "standard output is not a terminal";
      return Failed(std::string(what) +
                    "; to run without one, give a key script with --keys FILE (--keys - reads it "
                    "from standard input)");
    }
    session->trace_ = options.trace_file.empty() ? std::make_unique<Trace>()
                                                 : std::make_unique<Trace>(options.trace_file);
    auto console = std::make_unique<TerminalConsole>(*session->trace_);
    terminal = console.get();
    dos_console = console.get();
    session->console_ = std::move(console);
  }
  if (!session->trace_->ok()) {
    return Failed("cannot write the trace file " + Printable(options.trace_file) + ": " +
                  session->trace_->OpenFailure());
  }
  if (terminal && !options.record_file.empty()) {
    Result<std::unique_ptr<SessionRecording>> recording =
        SessionRecording::Open(options.record_file, kScreenColumns, RecordedRows());
    if (!recording) return Failed(recording.reason());
    session->recording_ = std::move(*recording);
    terminal->RecordTo(session->recording_.get());
  }

  // What a killed run left of its DOS engine's private directory goes now.
  SweepEndedPrivateDirectories();
  HostDosOptions dos_options{options.start_directory, options.program_path, host_executable};
  const char* engine_environment = std::getenv("TALVEK_DOS_ENGINE");
  if (!options.dos_engine.empty()) {
    dos_options.dos_engine = options.dos_engine;
  } else if (engine_environment != nullptr && *engine_environment != '\0') {
    dos_options.dos_engine = engine_environment;
  }
  dos_options.child_timeout_seconds = options.child_timeout_seconds;
  dos_options.volume_labels = options.volume_labels;
  dos_options.dos_sandbox = options.dos_sandbox;
  // Test-only, as EINRICHT_TEST_CRASH: the way of file systems without unnamed files.
  dos_options.named_temporaries = std::getenv("EINRICHT_TEST_NAMED_TEMPORARIES") != nullptr;
  dos_options.device_reading = DeviceReadingOn(session->console_->Screen());
  session->dos_ =
      std::make_unique<HostDos>(options.drives, dos_options, *session->trace_, terminal);
  session->dos_->MirrorDosChildrenOn(dos_console, &session->console_->Screen());
  session->bios_ = std::make_unique<HostBios>(
      session->console_->Screen(), options.drives.IsMapped('B') ? 2 : 1, options.monochrome);
  session->heap_ = std::make_unique<Heap>();

  if (std::string warning = StartDirectoryWarning(options, *session->dos_); !warning.empty())
    warnings.push_back(warning);
  if (std::string without = session->dos_->DosRunsWithoutNameView(); !without.empty()) {
    warnings.push_back("warning: the name view is off, as " + without +
                       ": DOS programs cannot reach names beyond ASCII, such as C:\\MÜLLER");
  }
  if (!terminal) {
    for (const std::string& warning : warnings) Report(warning);
    return session;
  }
  if (std::string notice = LocaleNotice(); !notice.empty()) warnings.push_back(notice);
  std::string shown;
  for (const std::string& warning : warnings) shown += MessageLine(warning);
  if (!shown.empty()) {
    shown += MessageLine("the setup starts at a key, or by itself in " +
                         std::to_string(kWarningsShownMilliseconds / 1000) + " seconds");
  }
  if (Result<> started = terminal->Start(shown, kWarningsShownMilliseconds); !started) {
    return Failed(started.reason());
  }
  session->warnings_ = std::move(warnings);
  return session;
}

// After Finish these three are already null and the resets do nothing. recording_ and trace_ are
// declared before console_, so they are destroyed after it.
HostSession::~HostSession() {
  // The DOS layer holds the terminal for child runs; it goes before the console.
  dos_.reset();
  bios_.reset();
  console_.reset();
}

int HostSession::Finish(int exit_code, std::vector<std::string>& failures) {
  if (headless_) {
    key_script_ran_out_ = headless_->RanOutOfKeys();
    headless_->DumpScreenAtExit();
    if (Result<> closed = headless_->CloseScreenFile(); !closed)
      failures.push_back(Incomplete("screen file", output_names_.screen, closed.reason()));
    headless_ = nullptr;
  }
  reasons_ = dos_->Reasons();
  // The console's end writes the farewell, which the recording still takes.
  dos_.reset();
  bios_.reset();
  console_.reset();
  if (recording_) {
    if (Result<> closed = recording_->Close(); !closed)
      failures.push_back(Incomplete("recording", output_names_.record, closed.reason()));
  }
  if (exit_code == kExitFinished && !failures.empty()) exit_code = kExitIncompleteOutput;
  trace_->Record("exit " + std::to_string(exit_code));
  if (Result<> closed = trace_->CloseFile(); !closed) {
    failures.push_back(Incomplete("trace file", output_names_.trace, closed.reason()));
    if (exit_code == kExitFinished) exit_code = kExitIncompleteOutput;
  }
  return exit_code;
}

}  // namespace einricht

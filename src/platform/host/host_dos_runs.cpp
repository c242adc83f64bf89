// HostDos: child programs, host programs directly and DOS programs in the DOS engine, and the
// memory calls around them.
#include "platform/host/host_dos.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "platform/dos_child_console.h"
#include "platform/dos_codes.h"
#include "platform/host/engine/dos_engine.h"
#include "platform/host/engine/dosbox_engine.h"
#include "platform/host/engine/program_check.h"
#include "platform/host/files/descriptors.h"
#include "platform/host/files/host_errors.h"
#include "platform/host/host_dos_state.h"
#include "platform/host/processes/child_process.h"
#include "platform/host/processes/program_kind.h"
#include "platform/text/cp437.h"
#include "platform/text_screen.h"

namespace einricht {
namespace {

constexpr std::size_t kProgramPathLength = 79;
constexpr std::size_t kTailLength = 126;
// The host path of a host program, for a script to find where it lies.
constexpr char kProgramVariable[] = "TALVEK_PROGRAM";

std::vector<std::string> SplitAtBlanks(std::string_view tail) {
  std::vector<std::string> words;
  std::size_t begin = 0;
  while (begin < tail.size()) {
    while (begin < tail.size() && (tail[begin] == ' ' || tail[begin] == '\t')) ++begin;
    std::size_t end = begin;
    while (end < tail.size() && tail[end] != ' ' && tail[end] != '\t') ++end;
    if (end > begin) words.push_back(Cp437ToUtf8(tail.substr(begin, end - begin)));
    begin = end;
  }
  return words;
}

// What a DOS program wrote through DOS, piece by piece, where a host child's output goes: the
// terminal, or our standard output when headless; turned from code page 437 into UTF-8, lines
// ending in LF, up to the end mark of a DOS text.
class DosOutputShown {
 public:
  explicit DosOutputShown(ChildTerminal* terminal) : terminal_(terminal) {}

  void Take(std::string_view cp437) {
    std::string text;
    for (char c : cp437) {
      if (ended_) break;
      // A CR is held until the next byte tells whether it ends a line.
      if (carriage_return_ && c != '\n') text += '\r';
      carriage_return_ = c == '\r';
      if (c == '\r') continue;
      if (c == '\x1a') {
        ended_ = true;
        break;
      }
      text += c;
    }
    Show(text);
  }
  void Finish() {
    if (carriage_return_ && !ended_) Show("\r");
    carriage_return_ = false;
  }

 private:
  void Show(const std::string& cp437) {
    if (cp437.empty()) return;
    const std::string text = Cp437ToUtf8(cp437);
    if (terminal_) {
      terminal_->ShowChildOutput(text);
    } else {
      std::fwrite(text.data(), 1, text.size(), stdout);
      std::fflush(stdout);
    }
  }

  ChildTerminal* terminal_;
  bool carriage_return_ = false;
  bool ended_ = false;
};

}  // namespace

int HostDos::RunProgram(std::string_view program, std::string_view tail) {
  std::string directory;
  CurrentDirectory(0, directory);
  auto record = [&](const std::string& status) {
    state_->trace.Record("run " + std::string(program) + " \"" + std::string(tail) + "\" in " +
                         directory + " -> " + status);
  };
  auto not_started = [&](int code) {
    record("not started (" + std::to_string(code) + ")");
    return code;
  };

  const std::string_view program_path = program.substr(0, kProgramPathLength);
  char letter = 0;
  Drive* program_drive = state_->DriveOf(program_path, letter);
  if (!program_drive) return not_started(kInvalidDrive);
  ProgramFile file;
  if (int code = program_drive->OpenProgram(program_path, kDosHeaderBytes, file))
    return not_started(code);
  // One that cannot be read is left to the host, which has the last word on what it can run.
  const ProgramKind kind = file.readable ? KindOfProgramStart(file.start) : ProgramKind::kHost;
  const bool dos_program = kind == ProgramKind::kDos;
  // A host program needs a host file to run (on an image, DOS runs it from the engine's mount).
  if (!dos_program && !file.host_file) return not_started(kAccessDenied);
  if (dos_program && !IsRunnableDosProgram(file.start, file.size)) return not_started(kBadFormat);

  // The current directory must be there; a host program works in its host directory, which an
  // image does not have.
  Drive* working_drive = state_->DriveOf(directory, letter);
  if (!working_drive) return not_started(kInvalidDrive);
  std::shared_ptr<const ResolvedDirectory> working;
  DosDirectory names;
  if (int failed = dos_program ? working_drive->LocateDirectory(directory, names)
                               : working_drive->OpenHostDirectory(directory, working)) {
    return not_started(failed);
  }
  // A DOS program's screen is mirrored where a console shows it; anything else has the
  // terminal for itself.
  DosChildConsole* mirror = dos_program ? state_->dos_console : nullptr;
  if (mirror != nullptr) {
    mirror->BeginDosChild();
  } else if (state_->child_terminal) {
    state_->child_terminal->ReleaseTerminal();
  }
  ChildResult result;
  int start_code = 0;  // the DOS code of a child that could not be started
  if (dos_program) {
    TextScreen* screen = state_->dos_screen;
    const CursorShape shape = screen != nullptr ? screen->Shape() : CursorShape{};
    // What it writes through DOS: on a terminal its screen shows it, headless it goes to
    // standard output as it comes.
    DosOutputShown shown(state_->child_terminal);
    DosRunOptions run_options;
    run_options.timeout_seconds = state_->options.child_timeout_seconds;
    run_options.sandbox = state_->options.dos_sandbox;
    run_options.name_view = state_->options.dos_name_view;
    run_options.name_view_program = state_->options.dos_name_view_program;
    if (mirror == nullptr || state_->child_terminal == nullptr) {
      run_options.output = [&shown](std::string_view piece) { shown.Take(piece); };
    } else {
      run_options.output = [](std::string_view) {};
    }
    run_options.console = mirror;
    run_options.screen = mirror != nullptr ? screen : nullptr;
    if (!state_->dos_machine) {
      state_->dos_engine = std::make_unique<DosBoxEngine>(state_->options.dos_engine);
      state_->dos_machine = std::make_unique<DosMachine>(*state_->dos_engine);
    }
    DosWorld world = state_->World();
    for (DosDrive& drive : world.drives)
      drive.changed = state_->changed_for_dos.count(drive.letter) != 0;
    state_->changed_for_dos.clear();
    DosRunResult run = state_->dos_machine->Run(
        world, DosCommand{std::string(program_path), std::string(tail.substr(0, kTailLength))},
        run_options);
    shown.Finish();
    if (run.outcome == DosRunResult::Outcome::kKeysRanOut) mirror->EndForLackOfKeys();
    if (screen != nullptr) screen->SetShape(shape);
    // No engine, or one that failed: the program cannot be started.
    if (run.outcome == DosRunResult::Outcome::kNotStarted) start_code = kAccessDenied;
    result.timed_out = run.outcome == DosRunResult::Outcome::kTimedOut;
    result.cancelled = run.outcome == DosRunResult::Outcome::kCancelled;
    result.exit_status = run.errorlevel;
  } else {
    std::vector<std::string> arguments = SplitAtBlanks(tail.substr(0, kTailLength));
    // A script reads itself as /dev/fd/N: where it lies is told beside the drive table.
    std::vector<std::string> environment =
        EnvironmentWith({{"TALVEK_DRIVES", state_->table.ToEnvironment()},
                         {kProgramVariable, file.host_path.string()}});
    ChildOptions options;
    options.program_fd = file.host_file.Get();
    options.program_fd_stays_open = kind == ProgramKind::kScript;
    // Headless, our standard input is the key script or nothing of the child's: it must not
    // swallow keys meant for the setup, nor read a terminal that a headless run leaves alone.
    options.input_from_null = state_->child_terminal == nullptr;
    options.timeout_seconds = state_->options.child_timeout_seconds;
    ChildTerminal* terminal = state_->child_terminal;
    if (terminal != nullptr && ::isatty(STDIN_FILENO)) {
      // On a terminal our standard input is that terminal: the child gets one like it, and what
      // it prints passes through the console, so the recording holds it.
      options.relay_terminal_fd = STDIN_FILENO;
      options.relay_output = [terminal](std::string_view bytes) {
        terminal->RelayChildOutput(bytes);
      };
    }
    result = RunChildProcess(file.host_path, arguments, working->Fd(), environment, options);
    // A host program may have changed any drive.
    for (const auto& [changed, drive] : state_->drives) state_->changed_for_dos.insert(changed);
    start_code = DosCodeFromErrno(result.start_error, HostOperation::kStartProgram);
  }
  // The child may have changed any directory.
  for (const auto& [forgotten, drive] : state_->drives) drive->Forget();
  if (mirror != nullptr) {
    mirror->EndDosChild();
  } else if (state_->child_terminal) {
    state_->child_terminal->ReclaimTerminal();
  }
  // The user's cancel ends the installation; the run is not traced as one that ended.
  if (result.cancelled) return kRunCancelled;
  if (start_code != 0) return not_started(start_code);
  if (result.timed_out) {
    record("timed out");
    return kRunTimedOut;
  }
  record(std::to_string(result.exit_status));
  return 0;
}

DosWorld HostDos::State::World() const {
  DosWorld world;
  world.current_drive = current.drive;
  for (const auto& [letter, drive] : drives) {
    DriveMount mount = drive->Mount();
    world.drives.push_back(DosDrive{letter, std::move(mount.path), letter == 'A' || letter == 'B',
                                    mount.image, std::move(mount.label)});
    auto held = current.of.find(letter);
    const std::string dos_form =
        DosForm(letter, held == current.of.end() ? DosDirectory{} : held->second);
    world.current_directories[letter] = dos_form.substr(2);
  }
  return world;
}

void HostDos::ResizeMemoryBlock(std::uint32_t) {}

void HostDos::SwapInterruptVectors() {}

}  // namespace einricht

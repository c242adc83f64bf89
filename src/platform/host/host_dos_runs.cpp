// HostDos: child programs, host programs directly and DOS programs in the DOS engine, and the
// memory calls around them.
#include "platform/host/host_dos.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <exception>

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
#include "platform/text/printable.h"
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
// ending in LF, up to the end mark of a DOS text. Headless on a terminal, which is the user's,
// its control characters are shown as escapes; to a file or a pipe it goes as written.
class DosOutputShown {
 public:
  explicit DosOutputShown(ChildTerminal* terminal)
      : terminal_(terminal), escaped_(terminal == nullptr && ::isatty(STDOUT_FILENO)) {}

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
    } else if (escaped_) {
      const std::string shown = EscapeControlsKeepingLines(text);
      std::fwrite(shown.data(), 1, shown.size(), stdout);
      std::fflush(stdout);
    } else {
      std::fwrite(text.data(), 1, text.size(), stdout);
      std::fflush(stdout);
    }
  }

  ChildTerminal* terminal_;
  bool escaped_;
  bool carriage_return_ = false;
  bool ended_ = false;
};

// The run's line in the trace: "run PROGRAM "TAIL" in DIR -> STATUS".
struct RunLine {
  Trace& trace;
  std::string_view program;
  std::string_view tail;
  const std::string& directory;

  void Record(const std::string& status) const {
    trace.Record("run " + std::string(program) + " \"" + std::string(tail) + "\" in " + directory +
                 " -> " + status);
  }
  // With the reason in plain words where one is known.
  int NotStarted(int code, const std::string& reason = {}) const {
    std::string status = "not started (" + std::to_string(code) + ")";
    if (!reason.empty()) status += ": " + Text(EscapeControls(reason));
    Record(status);
    return code;
  }
};

// The console lent to a child for its run: a DOS program's screen mirrored on page 1 where a
// console shows it (its cursor shape kept for afterwards), else the terminal handed to the child.
// Given back however the run returns. An ending from inside the run (unwinding through it)
// leaves the child's screen on show as the screen at exit; the console's own end then gives the
// terminal back, the modes the child set included.
class ConsoleLent {
 public:
  ConsoleLent(DosChildConsole* mirror, ChildTerminal* terminal, TextScreen* screen,
              std::string_view program)
      : mirror_(mirror),
        terminal_(mirror == nullptr ? terminal : nullptr),
        screen_(screen),
        shape_(screen != nullptr ? screen->Shape() : CursorShape{}) {
    if (mirror_ != nullptr) {
      mirror_->BeginDosChild(program);
    } else if (terminal_ != nullptr) {
      terminal_->ReleaseTerminal();
    }
  }
  ~ConsoleLent() {
    if (std::uncaught_exceptions() > unwinding_) return;
    if (screen_ != nullptr) screen_->SetShape(shape_);
    if (mirror_ != nullptr) {
      mirror_->EndDosChild();
    } else if (terminal_ != nullptr) {
      terminal_->ReclaimTerminal();
    }
  }
  ConsoleLent(const ConsoleLent&) = delete;
  ConsoleLent& operator=(const ConsoleLent&) = delete;

 private:
  DosChildConsole* mirror_;
  ChildTerminal* terminal_;
  TextScreen* screen_;
  CursorShape shape_;
  int unwinding_ = std::uncaught_exceptions();
};

// How the options have the engine confined and the drives shown to it.
void ViewOptions(const HostDosOptions& options, DosRunOptions& run_options) {
  run_options.sandbox = options.dos_sandbox;
  run_options.name_view = options.dos_name_view;
  run_options.name_view_program = options.dos_name_view_program;
}

}  // namespace

std::string HostDos::DosRunsWithoutNameView() const {
  if (FindProgram(state_->options.dos_engine).empty()) return {};
  DosRunOptions run_options;
  ViewOptions(state_->options, run_options);
  std::string without;
  NameViewFor(run_options, without);
  return without;
}

int HostDos::RunProgram(std::string_view program, std::string_view tail) {
  std::string directory;
  const RunLine line{state_->trace, program, tail, directory};
  if (int code = CurrentDirectory(0, directory)) return line.NotStarted(code);
  State::Child child;
  if (int code = state_->OpenChild(program.substr(0, kProgramPathLength), directory, child)) {
    return line.NotStarted(code);
  }
  const std::string_view child_tail = tail.substr(0, kTailLength);
  State::ChildEnd end;
  {
    ConsoleLent lent(child.dos ? state_->dos_console : nullptr, state_->child_terminal,
                     child.dos ? state_->dos_screen : nullptr, child.path);
    end = child.dos ? state_->RunDosChild(child, child_tail)
                    : state_->RunHostChild(child, child_tail);
    // Its screen stays on show as the screen at exit.
    if (end.keys_ran_out) {
      line.Record("no key left");
      state_->dos_console->EndForLackOfKeys();
    }
    // The child may have changed any directory.
    for (const auto& [letter, drive] : state_->drives) drive->Forget();
  }
  // The user's cancel ends the installation.
  if (end.cancelled) {
    line.Record("cancelled");
    return kRunCancelled;
  }
  if (end.start_code != 0) return line.NotStarted(end.start_code, end.start_reason);
  if (end.timed_out) {
    line.Record("timed out");
    return kRunTimedOut;
  }
  line.Record(std::to_string(end.exit_status));
  return 0;
}

int HostDos::State::OpenChild(std::string_view path, const std::string& directory, Child& child) {
  char letter = 0;
  Drive* drive = DriveOf(path, letter);
  if (!drive) return kInvalidDrive;
  child.path = path;
  if (int code = drive->OpenProgram(path, kDosHeaderBytes, child.file)) return code;
  const ProgramFile& file = child.file;
  // One that cannot be read is left to the host, which has the last word on what it can run.
  child.kind = file.readable ? KindOfProgramStart(file.start) : ProgramKind::kHost;
  child.dos = child.kind == ProgramKind::kDos;
  // A host program needs a host file to run (on an image, DOS runs it from the engine's mount).
  if (!child.dos && !file.host_file) return kAccessDenied;
  if (child.dos && !IsRunnableDosProgram(file.start, file.size)) return kBadFormat;
  // The current directory must be there; a host program works in its host directory, which an
  // image does not have.
  Drive* working = DriveOf(directory, letter);
  if (!working) return kInvalidDrive;
  DosDirectory names;
  return child.dos ? working->LocateDirectory(directory, names)
                   : working->OpenHostDirectory(directory, child.working);
}

namespace {

constexpr std::size_t kMostProgramsLookedAt = 64;
constexpr std::size_t kMostDirectoriesLookedAt = 32;

bool NamesAProgram(std::string_view name) {
  if (name.size() < 4 || name[name.size() - 4] != '.') return false;
  const std::string_view extension = name.substr(name.size() - 3);
  return extension == "EXE" || extension == "COM";
}

// Whether the current directory, or one below it (two levels down), holds a DOS program: one of
// the first programs found there starts as a DOS program does.
bool CurrentDirectoryHoldsDosPrograms(HostDos& dos) {
  std::string start;
  if (dos.CurrentDirectory(0, start) != 0) return false;
  std::vector<std::pair<std::string, int>> directories = {{start, 0}};
  std::size_t programs = 0;
  for (std::size_t next = 0; next < directories.size() && next < kMostDirectoriesLookedAt; ++next) {
    const auto [directory, depth] = directories[next];
    const std::string prefix = directory.ends_with('\\') ? directory : directory + "\\";
    DirectorySearch search;
    for (int code = dos.FindFirst(prefix + "*.*", kDirectory, search); code == 0;
         code = dos.FindNext(search)) {
      const DirectoryEntry& entry = search.entry;
      if (entry.name == "." || entry.name == "..") continue;
      if (entry.attribute & kDirectory) {
        if (depth < 2) directories.emplace_back(prefix + entry.name, depth + 1);
        continue;
      }
      if (!NamesAProgram(entry.name)) continue;
      if (++programs > kMostProgramsLookedAt) return false;
      if (dos.IsDosProgram(prefix + entry.name)) return true;
    }
  }
  return false;
}

}  // namespace

void HostDos::State::StartDosMachineEarly(HostDos& dos) {
  if (child_terminal == nullptr) return;
  // A device is read when the setup first needs it, not to look for programs: it may hold some.
  const bool device = table.KindOf(current.drive) == DriveKind::kDevice;
  if (!device && !CurrentDirectoryHoldsDosPrograms(dos)) return;
  dos_engine = std::make_unique<DosBoxEngine>(options.dos_engine);
  dos_machine = std::make_unique<DosMachine>(*dos_engine);
  DosRunOptions run_options;
  ViewOptions(options, run_options);
  dos_machine->StartEarly(World(), run_options);
  // The first run drops from the engine's listings what the setup changed from now on.
  changed_for_dos.clear();
  for (const auto& [letter, drive] : drives) drive->Forget();
}

bool HostDos::IsDosProgram(std::string_view path) {
  char letter = 0;
  Drive* drive = state_->DriveOf(path, letter);
  ProgramFile file;
  return drive != nullptr && drive->OpenProgram(path, kDosHeaderBytes, file) == 0 &&
         file.readable && KindOfProgramStart(file.start) == ProgramKind::kDos;
}

HostDos::State::ChildEnd HostDos::State::RunDosChild(const Child& child, std::string_view tail) {
  // What it writes through DOS: on a terminal its screen shows it, headless it goes to
  // standard output as it comes.
  DosOutputShown shown(child_terminal);
  DosRunOptions run_options;
  run_options.timeout_seconds = options.child_timeout_seconds;
  ViewOptions(options, run_options);
  // On a terminal the screen is looked at and shows the output; headless the output is
  // looked at and the screen only where it is dumped, at key waits and the end.
  const bool on_terminal = dos_console != nullptr && child_terminal != nullptr;
  run_options.text_copy = !on_terminal;
  run_options.live_screen = on_terminal;
  run_options.output = [&shown](std::string_view piece) { shown.Take(piece); };
  run_options.console = dos_console;
  run_options.screen = dos_console != nullptr ? dos_screen : nullptr;
  if (!dos_machine) {
    dos_engine = std::make_unique<DosBoxEngine>(options.dos_engine);
    dos_machine = std::make_unique<DosMachine>(*dos_engine);
  }
  DosWorld world = World();
  for (DosDrive& drive : world.drives) drive.changed = changed_for_dos.count(drive.letter) != 0;
  changed_for_dos.clear();
  const DosRunResult run =
      dos_machine->Run(world, DosCommand{std::string(child.path), std::string(tail)}, run_options);
  shown.Finish();
  ChildEnd end;
  end.keys_ran_out = run.outcome == DosRunResult::Outcome::kKeysRanOut;
  // No engine, or one that failed: the program cannot be started. The screen says so as the
  // setup always did; why goes to the trace, and to standard error once the terminal is back.
  if (run.outcome == DosRunResult::Outcome::kNotStarted) {
    end.start_code = kAccessDenied;
    end.start_reason = run.reason;
    if (!run.reason.empty()) {
      reasons.push_back("the DOS program " + Cp437ToUtf8(child.path) +
                        " was not started: " + run.reason);
    }
  }
  end.timed_out = run.outcome == DosRunResult::Outcome::kTimedOut;
  end.cancelled = run.outcome == DosRunResult::Outcome::kCancelled;
  end.exit_status = run.errorlevel;
  return end;
}

HostDos::State::ChildEnd HostDos::State::RunHostChild(const Child& child, std::string_view tail) {
  const std::vector<std::string> arguments = SplitAtBlanks(tail);
  // A script reads itself as /dev/fd/N: where it lies is told beside the drive table.
  const std::vector<std::string> environment =
      EnvironmentWith({{"TALVEK_DRIVES", table.ToEnvironment()},
                       {kProgramVariable, child.file.host_path.string()}});
  ChildOptions child_options;
  child_options.program_fd = child.file.host_file.Get();
  child_options.program_fd_stays_open = child.kind == ProgramKind::kScript;
  // Headless, our standard input is the key script or nothing of the child's: it must not
  // swallow keys meant for the setup, nor read a terminal that a headless run leaves alone.
  child_options.input_from_null = child_terminal == nullptr;
  child_options.timeout_seconds = options.child_timeout_seconds;
  ChildTerminal* terminal = child_terminal;
  if (terminal != nullptr && ::isatty(STDIN_FILENO)) {
    // On a terminal our standard input is that terminal: the child gets one like it, and what
    // it prints passes through the console, so the recording holds it.
    child_options.relay_terminal_fd = STDIN_FILENO;
    child_options.relay_output = [terminal](std::string_view bytes) {
      terminal->RelayChildOutput(bytes);
    };
  }
  const ChildResult result = RunChildProcess(child.file.host_path, arguments, child.working->Fd(),
                                             environment, child_options);
  // A host program may have changed any drive.
  for (const auto& [letter, drive] : drives) changed_for_dos.insert(letter);
  ChildEnd end;
  end.start_code = DosCodeFromErrno(result.start_error, HostOperation::kStartProgram);
  end.timed_out = result.timed_out;
  end.cancelled = result.cancelled;
  end.exit_status = result.exit_status;
  return end;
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

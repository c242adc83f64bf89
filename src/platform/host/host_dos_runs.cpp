// HostDos: child programs, host programs directly and DOS programs in the DOS engine, and the
// memory calls around them.
#include "platform/host/host_dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "platform/text/cp437.h"
#include "platform/dos_child_console.h"
#include "platform/dos_codes.h"
#include "platform/host/processes/child_process.h"
#include "platform/host/engine/dos_engine.h"
#include "platform/host/engine/program_check.h"
#include "platform/host/engine/dosbox_engine.h"
#include "platform/host/files/host_errors.h"
#include "platform/host/files/descriptors.h"
#include "platform/host/host_dos_state.h"
#include "platform/host/processes/program_kind.h"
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

// Opens the program file for its examination and its start: no FIFO put there blocks us, and only
// a regular file is a program. One the user may run but not read is opened as a path alone (the
// host runs it; it cannot be examined).
HostError OpenProgramFile(const ResolvedDirectory& directory, const HostEntry& entry,
                          Descriptor& program_file) {
  int fd = -1;
  HostError error = OpenEntry(directory, entry, O_RDONLY | O_NONBLOCK, fd);
  if (error.number == EACCES && !entry.is_link) {
    fd = ::openat(directory.Fd(), entry.host_name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    error = fd >= 0 ? HostError{} : errno == ELOOP ? HostError{ENOENT} : LastHostError();
  }
  if (error) return error;
  program_file = Descriptor(fd);
  struct stat status;
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return HostError{EACCES};
  return {};
}

// The first bytes and the size of a program file on an image, as a DOS loader reads them.
int ImageProgramStart(ImageDrives& images, std::string_view path, std::string& start,
                      std::int32_t& size) {
  FileHandle handle = 0;
  int code = images.OpenFile(path, 0, handle);
  if (code == kPathNotFound) code = kFileNotFound;
  if (code != 0) return code;
  images.FileSize(handle, size);
  start.assign(std::min<std::size_t>(kDosHeaderBytes, static_cast<std::size_t>(size)), '\0');
  code = images.ReadFile(handle, start.data(), static_cast<std::uint32_t>(start.size()));
  images.CloseFile(handle);
  return code == 0 ? 0 : kReadFault;
}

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
  std::filesystem::path file;
  Descriptor program_file;
  ProgramKind kind = ProgramKind::kDos;
  if (state_->images.Holds(program_path)) {
    // DOS runs it from the engine's mount of the image; a host program there has no host file.
    std::string start;
    std::int32_t size = 0;
    if (int code = ImageProgramStart(state_->images, program_path, start, size)) {
      return not_started(code);
    }
    if (KindOfProgramStart(start) != ProgramKind::kDos) return not_started(kAccessDenied);
    if (!IsRunnableDosProgram(start, static_cast<std::uint64_t>(size))) {
      return not_started(kBadFormat);
    }
  } else {
    Location location;
    int code = state_->Locate(program_path, false, kFileNotFound, location);
    if (code == kPathNotFound) code = kFileNotFound;
    if (code != 0) return not_started(code);
    if (location.name.empty() || location.trailing_separator) return not_started(kFileNotFound);
    std::optional<HostEntry> entry = state_->Find(location, false, code);
    if (code != 0) return not_started(code);
    if (!entry) return not_started(kFileNotFound);
    if (entry->is_directory) return not_started(kAccessDenied);
    file = location.Directory().HostPath() / entry->host_name;
    // The file examined is the file run: opened once, through the directory it was found in.
    if (HostError error = OpenProgramFile(location.Directory(), *entry, program_file)) {
      return not_started(error.number == ENOENT ? kFileNotFound : kAccessDenied);
    }
    kind = KindOfProgram(program_file.Get());
    if (kind == ProgramKind::kDos && !IsRunnableDosProgramAt(program_file.Get())) {
      return not_started(kBadFormat);
    }
  }
  const bool dos_program = kind == ProgramKind::kDos;

  char drive = 0;
  DosDirectory names;
  KnownPlace working;
  if (int failed = state_->LocateDirectory(directory, drive, names, working)) {
    return not_started(failed);
  }
  const bool on_image = !working;  // the current directory lies on an image drive
  // A host program needs a host directory to work in, which an image does not have.
  if (!dos_program && on_image) return not_started(kAccessDenied);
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
    ViewOptions(state_->options, run_options);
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
    std::vector<std::string> environment = EnvironmentWith(
        {{"TALVEK_DRIVES", state_->drives.ToEnvironment()}, {kProgramVariable, file.string()}});
    ChildOptions options;
    options.program_fd = program_file.Get();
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
    result = RunChildProcess(file, arguments, working->directory.Fd(), environment, options);
    // A host program may have changed any drive.
    for (const auto& [letter, directory] : state_->drives.Entries())
      state_->changed_for_dos.insert(letter);
    start_code = DosCodeFromErrno(result.start_error, HostOperation::kStartProgram);
  }
  // The child may have changed any directory.
  state_->known.Forget();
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
  world.current_drive = current_drive;
  for (const auto& [letter, directory] : drives.Entries()) {
    // The canonical directory; a drive whose directory has vanished is mounted as it was named,
    // and is not ready there.
    std::shared_ptr<const DriveRoot> opened;
    std::filesystem::path root = directory;
    const bool image = drives.KindOf(letter) == DriveKind::kImage;
    if (!image && RootOf(letter, opened) == 0 && !opened->Canonical().empty()) {
      root = opened->Canonical();
    }
    world.drives.push_back(DosDrive{letter, root, letter == 'A' || letter == 'B', image, {}});
    auto label = options.volume_labels.find(letter);
    if (!image && label != options.volume_labels.end()) world.drives.back().label = label->second;
    auto held = current.find(letter);
    const std::string dos_form =
        DosForm(letter, held == current.end() ? DosDirectory{} : held->second);
    world.current_directories[letter] = dos_form.substr(2);
  }
  return world;
}

void HostDos::ResizeMemoryBlock(std::uint32_t) {}

void HostDos::SwapInterruptVectors() {}

}  // namespace einricht

// HostDos: directory search, directories, drives, free space and child programs.
#include "platform/host/host_dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>

#include "platform/cp437.h"
#include "platform/dos_child_console.h"
#include "platform/host/child_process.h"
#include "platform/host/dos_engine.h"
#include "platform/host/dos_names.h"
#include "platform/host/dosbox_engine.h"
#include "platform/host/host_dos_state.h"
#include "platform/host/program_kind.h"
#include "platform/host/temporary_files.h"
#include "platform/text_screen.h"

namespace einricht {
namespace {

constexpr std::size_t kProgramPathLength = 79;
constexpr std::size_t kTailLength = 126;
constexpr std::uint8_t kSpecialAttributes = kHidden | kSystem | kDirectory;

// What a search keeps of its directory: the names as they were when it began; each entry is
// examined only when the search reaches it.
struct HostSearch {
  KnownPlace place;
  std::shared_ptr<const KnownPlace> live;  // the token by which FromSearch finds it
  std::string pattern;
  std::uint8_t attribute_mask = 0;
  // Taken when the search first goes past `.` and `..`, so a walk that stops there reads nothing.
  mutable std::shared_ptr<const HostNames> names;
};

// An act that changes the tree ends the operation: what it learnt is forgotten afterwards.
class ForgetAfter {
 public:
  explicit ForgetAfter(KnownDirectories& known) : known_(known) {}
  ~ForgetAfter() { known_.Forget(); }
  ForgetAfter(const ForgetAfter&) = delete;
  ForgetAfter& operator=(const ForgetAfter&) = delete;

 private:
  KnownDirectories& known_;
};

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

// What a DOS program wrote through DOS, where a host child's output goes: the terminal, or our
// standard output when headless; turned from code page 437 into UTF-8, lines ending in LF.
void ShowChildOutput(ChildTerminal* terminal, std::string_view cp437) {
  if (cp437.empty()) return;
  std::string text;
  for (std::size_t i = 0; i < cp437.size(); ++i) {
    if (cp437[i] == '\r' && i + 1 < cp437.size() && cp437[i + 1] == '\n') continue;
    if (cp437[i] == '\x1a') break;  // the end of a DOS text
    text += cp437[i];
  }
  text = Cp437ToUtf8(text);
  if (terminal) {
    terminal->ShowChildOutput(text);
  } else {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
}

int StartErrorCode(int error) {
  if (error == ENOENT) return 2;
  if (error == ENOMEM) return 8;
  return 5;
}

}  // namespace

HostDos::HostDos(DriveTable drives, HostDosOptions options, Trace& trace,
                 ChildTerminal* child_terminal)
    : state_(
          std::make_unique<State>(std::move(drives), std::move(options), trace, child_terminal)) {
  InstallTemporaryFileHandlers();
  state_->Start();
  state_->known.Forget();  // the first operation finds the tree as it is then
}

HostDos::~HostDos() {
  for (auto& [handle, file] : state_->files) {
    ::close(handle);
    if (!file.temporary.empty()) DropTemporaryFile(file.place->directory.Fd(), file.temporary);
  }
}

int HostDos::FindFirst(std::string_view pattern, std::uint8_t attribute_mask,
                       DirectorySearch& search) {
  if (state_->images.Holds(pattern))
    return state_->images.FindFirst(pattern, attribute_mask, search);
  search.pending.clear();
  search.next = 0;
  search.rest.reset();
  search.rest_next = 0;
  Location location;
  if (int code = state_->Locate(pattern, true, 18, location)) return code;
  if (location.name.empty() || location.trailing_separator) return 3;
  // Only a volume label answers a search for labels alone, and no drive here has one.
  if (attribute_mask == kVolumeLabel) return 18;
  if (!location.parents.empty() && (attribute_mask & kDirectory)) {
    for (const char* dots : {".", ".."}) {
      if (MatchesPattern(dots, location.name)) {
        search.pending.push_back(DirectoryEntry{dots, kDirectory, 0});
      }
    }
  }
  const bool listing = location.name.find_first_of("?*") != std::string::npos;
  if (!listing) {
    // One name: the entry a lookup finds, so the directory is read only when that needs it.
    int code = 0;
    std::optional<HostEntry> entry =
        state_->FindIn(*location.place, DosUpper(location.name), true, code);
    if (code != 0) return code;
    if (!entry || (entry->attribute & kSpecialAttributes & ~attribute_mask)) return 18;
    search.pending.push_back(DirectoryEntry{entry->dos_name, entry->attribute, entry->size});
    return FindNext(search);
  }
  auto rest = std::make_shared<HostSearch>();
  // A directory named by a link is listed as empty: a walk of the tree (the tree deletion) stops
  // at the link, as it stops at a file, and never reaches what the link leads to. Named, an
  // entry behind it is still reached.
  if (listing && location.Directory().reached_by_link) {
    rest->names = std::make_shared<const HostNames>();
  } else if (search.pending.empty()) {
    if (int code = state_->known.Names(*location.place, rest->names)) return code;
  }
  rest->live = std::make_shared<const KnownPlace>(location.place);
  state_->searched.push_back(rest->live);
  rest->place = std::move(location.place);
  rest->pattern = std::move(location.name);
  rest->attribute_mask = attribute_mask;
  search.rest = std::move(rest);
  return FindNext(search);
}

int HostDos::FindNext(DirectorySearch& search) {
  if (search.next < search.pending.size()) {
    search.entry = search.pending[search.next++];
    return 0;
  }
  if (!search.rest) return 18;
  const auto& rest = *std::static_pointer_cast<const HostSearch>(search.rest);
  if (!rest.names) {
    if (int code = state_->known.Names(*rest.place, rest.names)) return code;
  }
  const HostNames& names = *rest.names;
  const ResolvedDirectory& directory = rest.place->directory;
  std::size_t& at = search.rest_next;
  while (at < names.size()) {
    const HostName& name = names[at];
    // The names that fold to this one's DOS name: the first DOS sees stands for them all.
    std::size_t group_end = at + 1;
    while (group_end < names.size() && names[group_end].dos_name == name.dos_name) ++group_end;
    if (!MatchesPattern(name.dos_name, rest.pattern)) {
      at = group_end;
      continue;
    }
    HostEntry entry;
    bool seen = false;
    for (; at < group_end && !seen; ++at) {
      seen = DescribeHostEntry(directory, names[at], true, entry);
    }
    at = group_end;
    if (!seen || (entry.attribute & kSpecialAttributes & ~rest.attribute_mask)) continue;
    search.entry = DirectoryEntry{entry.dos_name, entry.attribute, entry.size};
    return 0;
  }
  return 18;
}

int HostDos::MakeDirectory(std::string_view path) {
  if (state_->images.Holds(path)) return state_->images.Refuse(path, 3);
  ForgetAfter ends(state_->known);
  Location location;
  if (int code = state_->Locate(path, false, 3, location)) return code;
  if (location.name.empty()) return 5;
  int code = 0;
  if (state_->Find(location, false, code)) return 5;
  if (code != 0) return code;
  const std::string host = Cp437ToUtf8(location.name);
  if (::mkdirat(location.Directory().Fd(), host.c_str(), 0777) != 0) {
    int error = errno;
    return error == ENOENT ? state_->VanishedCode(location.Directory()) : DosCodeFromErrno(error);
  }
  state_->trace.Record("mkdir " + std::string(path));
  return 0;
}

int HostDos::RemoveDirectory(std::string_view path) {
  if (state_->images.Holds(path)) return state_->images.Refuse(path, 3);
  ForgetAfter ends(state_->known);
  Location location;
  if (int code = state_->Locate(path, false, 3, location)) return code;
  const DosDirectory& current = state_->current[location.drive];
  if (location.name.empty()) return current.empty() ? 16 : 5;
  int code = 0;
  std::optional<HostEntry> entry = state_->Find(location, false, code);
  if (code != 0) return code;
  if (!entry || !entry->is_directory) return 3;
  DosDirectory names = location.parents;
  names.push_back(entry->dos_name);
  if (names == current) return 16;
  // A link goes as a link; what it leads to stays.
  if (entry->is_link) {
    if (::unlinkat(location.Directory().Fd(), entry->host_name.c_str(), 0) != 0) {
      return DosCodeFromErrno(errno);
    }
  } else {
    ResolvedDirectory directory;
    if (state_->EnterDirectory(location.Directory(), *entry, directory) == 0) {
      state_->SweepStaleTemporaries(directory);
    }
    // AT_REMOVEDIR never follows: a link put in its place since is not removed.
    if (::unlinkat(location.Directory().Fd(), entry->host_name.c_str(), AT_REMOVEDIR) != 0) {
      int error = errno;
      return error == ENOTDIR ? 3 : DosCodeFromErrno(error);
    }
  }
  state_->trace.Record("rmdir " + std::string(path));
  return 0;
}

int HostDos::ChangeDirectory(std::string_view path) {
  if (path.empty()) return 0;
  if (path.size() == 2 && path[1] == ':') {
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
    if (!state_->drives.IsMapped(letter)) return 15;
    state_->current_drive = letter;
  } else {
    char drive = 0;
    DosDirectory names;
    KnownPlace directory;
    if (int code = state_->LocateDirectory(path, drive, names, directory)) return code;
    state_->current[drive] = std::move(names);
    if (path.size() >= 2 && path[1] == ':') state_->current_drive = drive;
  }
  state_->trace.Record("chdir " + std::string(path));
  return 0;
}

int HostDos::CurrentDirectory(int drive_number, std::string& directory) {
  char letter = state_->DriveLetter(drive_number);
  if (letter == 0 || !state_->drives.IsMapped(letter)) return 15;
  directory = state_->DosForm(letter, state_->current[letter]);
  return 0;
}

std::int32_t HostDos::FreeBytes(int drive_number) {
  char letter = state_->DriveLetter(drive_number);
  if (state_->images.HoldsDrive(letter)) return state_->images.FreeBytes(letter);
  std::shared_ptr<const DriveRoot> root;
  if (letter == 0 || state_->RootOf(letter, root) != 0) return -1;
  struct statvfs status;
  if (::fstatvfs(root->Fd(), &status) != 0) return -1;
  unsigned long long bytes = static_cast<unsigned long long>(status.f_bavail) * status.f_frsize;
  return bytes > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(bytes);
}

void HostDos::MirrorDosChildrenOn(DosChildConsole* console, TextScreen* screen) {
  state_->dos_console = console;
  state_->dos_screen = screen;
}

std::string HostDos::ProgramPath() {
  return state_->program_path;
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

  // A program inside an image has no host file to run.
  if (state_->images.Holds(program)) return not_started(5);
  const std::string_view program_path = program.substr(0, kProgramPathLength);
  Location location;
  int code = state_->Locate(program_path, false, 2, location);
  if (code == 3) code = 2;
  if (code != 0) return not_started(code);
  if (location.name.empty() || location.trailing_separator) return not_started(2);
  std::optional<HostEntry> entry = state_->Find(location, false, code);
  if (code != 0) return not_started(code);
  if (!entry) return not_started(2);
  if (entry->is_directory) return not_started(5);

  char drive = 0;
  DosDirectory names;
  KnownPlace working;
  if (int failed = state_->LocateDirectory(directory, drive, names, working)) {
    return not_started(failed);
  }
  const bool on_image = !working;  // the current directory lies on an image drive
  const std::filesystem::path file = location.Directory().HostPath() / entry->host_name;
  const bool dos_program = KindOfProgram(file) == ProgramKind::kDos;
  // A host program needs a host directory to work in, which an image does not have.
  if (!dos_program && on_image) return not_started(5);
  // A DOS program's screen is mirrored where a console shows it; anything else has the
  // terminal for itself.
  DosChildConsole* mirror = dos_program ? state_->dos_console : nullptr;
  if (mirror != nullptr) {
    mirror->BeginDosChild();
  } else if (state_->child_terminal) {
    state_->child_terminal->ReleaseTerminal();
  }
  ChildResult result;
  if (dos_program) {
    TextScreen* screen = state_->dos_screen;
    const CursorShape shape = screen != nullptr ? screen->Shape() : CursorShape{};
    DosRunResult run = RunDosProgram(
        DosBoxEngine(state_->options.dos_engine), state_->World(),
        DosCommand{std::string(program_path), std::string(tail.substr(0, kTailLength))},
        state_->options.child_timeout_seconds, mirror, mirror != nullptr ? screen : nullptr);
    if (run.outcome == DosRunResult::Outcome::kKeysRanOut) mirror->EndForLackOfKeys();
    if (screen != nullptr) screen->SetShape(shape);
    result.start_error = run.outcome == DosRunResult::Outcome::kNotStarted ? EACCES : 0;
    result.timed_out = run.outcome == DosRunResult::Outcome::kTimedOut;
    result.cancelled = run.outcome == DosRunResult::Outcome::kCancelled;
    result.exit_status = run.errorlevel;
    ShowChildOutput(state_->child_terminal, run.output);
  } else {
    std::vector<std::string> arguments = SplitAtBlanks(tail.substr(0, kTailLength));
    std::vector<std::string> environment =
        EnvironmentWith("TALVEK_DRIVES", state_->drives.ToEnvironment());
    ChildOptions options;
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
  if (result.start_error != 0) return not_started(StartErrorCode(result.start_error));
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
    world.drives.push_back(DosDrive{letter, root, letter == 'A' || letter == 'B', image});
    auto held = current.find(letter);
    const std::string dos_form =
        DosForm(letter, held == current.end() ? DosDirectory{} : held->second);
    world.current_directories[letter] = dos_form.substr(2);
  }
  return world;
}

void HostDos::ResizeMemoryBlock(std::uint32_t) {}

void HostDos::SwapInterruptVectors() {}

std::filesystem::path HostDos::HostPathOf(std::string_view dos_path) {
  if (state_->images.Holds(dos_path)) return {};
  Location location;
  if (state_->Locate(dos_path, false, 2, location) != 0) return {};
  if (location.name.empty()) return location.Directory().HostPath();
  int code = 0;
  std::optional<HostEntry> entry = state_->Find(location, false, code);
  if (code != 0) return {};
  return location.Directory().HostPath() / (entry ? entry->host_name : Cp437ToUtf8(location.name));
}

}  // namespace einricht

// HostDos: its start and end, the start directory, the running program's path and the host
// path of a DOS path.
#include "platform/host/host_dos.h"

#include <climits>
#include <cstdlib>

#include "platform/host/drives.h"
#include "platform/host/files/dos_names.h"
#include "platform/host/files/listing.h"
#include "platform/host/files/temporary_files.h"
#include "platform/host/host_dos_state.h"
#include "platform/text/dos_name_rules.h"

namespace einricht {
namespace {

// Sets up the DOS view of the host: which drive and directory the program starts in, and which
// path it believes it was run from. The constructor builds the drives from the table, and Start
// then chooses the place and the program path, both of which need the drives. Later calls turn a
// path or drive number into a Drive through DriveOf, DriveLetter and DriveNamed. DosPathOfHost
// goes the other way, from a host path to a drive letter and DOS names.
constexpr const char* kProgramName = "EINRICHT.EXE";

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// Gives nullopt when the path does not exist. The drive lookup compares path prefixes, so it needs
// this link-free absolute form.
std::optional<std::filesystem::path> Canonical(const std::filesystem::path& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return std::nullopt;
  return std::filesystem::path(resolved);
}

}  // namespace

// The parameters have been moved from by the time drives is built, so it reads the members
// instead. Members are initialised in the order of their declaration, so table, options and
// directories must be declared before drives, and options before directories.
HostDos::State::State(DriveTable drive_table, HostDosOptions host_options, Trace& host_trace,
                      ChildTerminal* terminal)
    : table(std::move(drive_table)),
      options(std::move(host_options)),
      trace(host_trace),
      child_terminal(terminal),
      directories(!options.named_temporaries),
      drives(
          MakeDrives(table, options.volume_labels, directories, current, options.device_reading)) {}

HostDos::HostDos(DriveTable drives, HostDosOptions options, Trace& trace,
                 ChildTerminal* child_terminal)
    : state_(
          std::make_unique<State>(std::move(drives), std::move(options), trace, child_terminal)) {
  state_->Start();
  state_->StartDosMachineEarly(*this);
  // The first operation finds the tree as it is then.
  for (const auto& [letter, drive] : state_->drives) drive->Forget();
}

// Defaulted here because destroying the unique_ptr needs the complete State, which the public
// header only declares.
HostDos::~HostDos() = default;

void HostDos::MirrorDosChildrenOn(DosChildConsole* console, TextScreen* screen) {
  state_->dos_console = console;
  state_->dos_screen = screen;
}

const std::vector<std::string>& HostDos::Reasons() const {
  return state_->reasons;
}

std::string HostDos::ProgramPath() {
  return state_->program_path;
}

std::filesystem::path HostDos::HostPathOf(std::string_view dos_path) {
  char letter = 0;
  Drive* drive = state_->DriveOf(dos_path, letter);
  return drive ? drive->HostPathOf(dos_path) : std::filesystem::path();
}

// Sets letter even when it returns null; a path without a drive letter lies on the current drive.
Drive* HostDos::State::DriveOf(std::string_view path, char& letter) {
  letter = DriveLetterOf(path).value_or(current.drive);
  return DriveNamed(letter);
}

Drive* HostDos::State::DriveNamed(char letter) {
  auto it = drives.find(letter);
  return it == drives.end() ? nullptr : it->second.get();
}

// 0 is the current drive and 1 is A, so 3 gives C; numbers outside 0 to 26 give 0. The letter need
// not be mapped, so callers still have to look it up.
char HostDos::State::DriveLetter(int drive_number) const {
  if (drive_number == 0) return current.drive;
  if (drive_number < 1 || drive_number > 26) return 0;
  return static_cast<char>('A' + drive_number - 1);
}

// The root keeps its backslash, as in C:\, while deeper directories end without one, as in
// C:\GAMES\A.
std::string HostDos::State::DosForm(char drive, const DosDirectory& names) const {
  std::string text{drive, ':', '\\'};
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += '\\';
    text += names[i];
  }
  return text;
}

std::optional<std::pair<char, DosDirectory>> HostDos::State::DosPathOfHost(
    const std::filesystem::path& host) const {
  char best = 0;
  std::filesystem::path best_root;
  for (const auto& [letter, drive] : drives) {
    std::filesystem::path root = drive->CanonicalRoot();
    // An empty root must be skipped first, since LiesInside reads the root's last character.
    if (root.empty() || !LiesInside(host, root)) continue;
    // Drives may be nested. With C on /home/u and D on /home/u/games, a path below games belongs
    // to D: roots that contain the same path are prefixes of it, so the longer one is the deeper.
    if (best == 0 || root.native().size() > best_root.native().size()) {
      best = letter;
      best_root = std::move(root);
    }
  }
  if (best == 0) return std::nullopt;
  std::optional<DosDirectory> names = drives.at(best)->DosNamesOfHost(host);
  if (!names) return std::nullopt;
  return std::pair{best, std::move(*names)};
}

void HostDos::State::Start() {
  current.drive = table.LowestMapped();
  for (const auto& [letter, directory] : table.Entries()) current.of[letter] = {};

  bool placed = false;
  const std::string& start = options.start_directory;
  if (std::optional<char> named = DriveLetterOf(start)) {
    const char letter = *named;
    if (Drive* drive = DriveNamed(letter)) {
      DosDirectory names;
      if (drive->LocateDirectory(start, names) == 0) {
        current.of[letter] = names;
      } else {
        // A start directory that does not exist yet is still where the program starts; the
        // operations in it fail until it is made.
        std::string_view rest = std::string_view(start).substr(2);
        DosDirectory written;
        std::size_t begin = 0;
        // For \games\..\tools the empty first piece is dropped, games is added and taken off again
        // by the two dots, and only the last name remains. Two dots at the root change nothing.
        while (begin < rest.size()) {
          std::size_t end = begin;
          while (end < rest.size() && !IsSeparator(rest[end])) ++end;
          std::string_view piece = rest.substr(begin, end - begin);
          if (piece == "..") {
            if (!written.empty()) written.pop_back();
          } else if (!piece.empty() && piece != ".") {
            written.push_back(DosUpper(CutComponent(piece, false).value_or(std::string(piece))));
          }
          begin = end + 1;
        }
        current.of[letter] = written;
      }
      current.drive = letter;
      placed = true;
    }
  }
  // Also reached when the start directory names a drive that is not mapped. If the working
  // directory cannot be read or lies on no drive, the root of the lowest mapped drive stays
  // chosen.
  if (!placed) {
    std::error_code error;
    std::filesystem::path working = std::filesystem::current_path(error);
    std::optional<std::filesystem::path> canonical;
    if (!error) canonical = Canonical(working);
    if (canonical) {
      if (auto place = DosPathOfHost(*canonical)) {
        current.drive = place->first;
        current.of[place->first] = place->second;
      }
    }
  }

  program_path = options.program_path;
  if (program_path.empty() && !options.host_executable.empty()) {
    std::optional<std::filesystem::path> canonical = Canonical(options.host_executable);
    if (canonical) {
      // An empty list of names would be the drive's root, which cannot be a program file.
      if (auto place = DosPathOfHost(*canonical); place && !place->second.empty()) {
        program_path = DosForm(place->first, place->second);
      }
    }
  }
  // Comes last because it uses the current directory settled above. With no drive mapped the
  // program path stays empty.
  if (program_path.empty() && current.drive != 0) {
    std::string directory = DosForm(current.drive, current.of[current.drive]);
    if (directory.back() != '\\') directory += '\\';
    program_path = directory + kProgramName;
  }
}

}  // namespace einricht

// HostDos: DOS paths resolved inside their drive, the start directory and the program path.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>

#include "platform/host/dos_names.h"
#include "platform/host/dos_path.h"
#include "platform/host/host_dos_state.h"

namespace einricht {
namespace {

// The file name Start puts behind the current directory when neither the options nor the host
// executable give a program path.
constexpr const char* kProgramName = "EINRICHT.EXE";

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// realpath follows every link and needs the path to exist, so a missing or unreachable path gives
// nullopt. RootOf and Start both go through here, so that the roots and host paths they compare
// are spelled alike.
std::optional<std::filesystem::path> Canonical(const std::filesystem::path& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return std::nullopt;
  return std::filesystem::path(resolved);
}

}  // namespace

// Drive 3 gives 'A' + 3 - 1 = 'C'; 27 and negative numbers give 0.
char HostDos::State::DriveLetter(int drive_number) const {
  if (drive_number == 0) return current_drive;
  if (drive_number < 1 || drive_number > 26) return 0;
  return static_cast<char>('A' + drive_number - 1);
}

// A letter with no mapping gives 15; one whose directory is gone, or is no directory, gives 152.
// `root` is written on success only. The mapping is resolved anew at each call, so a directory
// that vanishes during the run is noticed.
int HostDos::State::RootOf(char letter, std::filesystem::path& root) const {
  std::optional<std::filesystem::path> mapped = drives.DirectoryOf(letter);
  if (!mapped) return 15;
  std::optional<std::filesystem::path> canonical = Canonical(*mapped);
  if (!canonical || !std::filesystem::is_directory(*canonical)) return 152;
  root = *canonical;
  return 0;
}

int HostDos::State::Locate(std::string_view path, bool wildcards, int bad_name_code,
                           Location& location) const {
  location = Location();
  DosPath parsed;
  int parse_code = ParseDosPath(path, current_drive, current, wildcards, parsed);
  // Code 15 from the parser returns at once, while its other codes wait until the root is checked:
  // a drive that cannot be used is reported before a bad name on it.
  if (parse_code == 15) return 15;
  location.has_drive = parsed.has_drive;
  if (int code = RootOf(parsed.drive, location.root)) return code;
  if (parse_code != 0) return parse_code;
  location.drive = parsed.drive;
  location.trailing_separator = parsed.trailing_separator;
  std::vector<std::string>& components = parsed.components;
  const bool bad_last = parsed.bad_last;

  location.directory = location.root;
  if (!components.empty()) {
    location.name = components.back();
    components.pop_back();
  }
  for (const std::string& component : components) {
    std::vector<HostEntry> entries;
    std::string wanted = DosUpper(component);
    // The listing is asked for the one wanted name, so its first entry is the match and an empty
    // list means there is none.
    if (int code = ListHostDirectory(location.directory, location.root, false, entries, &wanted)) {
      return code;
    }
    if (entries.empty() || !entries.front().is_directory) return 3;
    // The walk goes down by the host's spelling while the parents keep the DOS one, as the two may
    // differ.
    location.directory /= entries.front().host_name;
    location.parents.push_back(entries.front().dos_name);
  }
  // A bad last name counts only once its parents were found, so a missing parent gives 3 first.
  return bad_last ? bad_name_code : 0;
}

// An empty result has two meanings: with code 0 nothing of that name is there, or the location is
// a root; with another code the listing failed. Callers test the code first.
std::optional<HostEntry> HostDos::State::Find(const Location& location, bool with_attributes,
                                              int& code) const {
  code = 0;
  if (location.name.empty()) return std::nullopt;
  std::vector<HostEntry> entries;
  std::string wanted = DosUpper(location.name);
  code = ListHostDirectory(location.directory, location.root, with_attributes, entries, &wanted);
  if (code != 0 || entries.empty()) return std::nullopt;
  return std::move(entries.front());
}

// A path held by an image has no host directory, so `host` comes back empty. The outputs are
// filled before the last component is checked and count only when 0 is returned.
int HostDos::State::LocateDirectory(std::string_view path, char& drive, DosDirectory& names,
                                    std::filesystem::path& host) {
  if (images.Holds(path)) {
    host.clear();
    return images.LocateDirectory(path, drive, names);
  }
  Location location;
  // With 3 as the bad name code, a malformed last name is answered like a directory that is not
  // there.
  if (int code = Locate(path, false, 3, location)) return code;
  drive = location.drive;
  names = location.parents;
  host = location.directory;
  if (location.name.empty()) return 0;
  int code = 0;
  std::optional<HostEntry> entry = Find(location, false, code);
  if (code != 0) return code;
  if (!entry || !entry->is_directory) return 3;
  names.push_back(entry->dos_name);
  host /= entry->host_name;
  return 0;
}

// The root alone ends in a backslash: no names give "C:\", while TALVEK and BIN give
// "C:\TALVEK\BIN". Start relies on this when it appends a file name.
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
  for (const auto& [letter, directory] : drives.Entries()) {
    std::filesystem::path root;
    if (RootOf(letter, root) != 0 || !LiesInside(host, root)) continue;
    // Drives may be nested. Each root that gets here contains the host path, so the longer one is
    // the deeper: with C: at /srv and D: at /srv/disk, a path in /srv/disk belongs to D:.
    if (best == 0 || root.native().size() > best_root.native().size()) {
      best = letter;
      best_root = root;
    }
  }
  if (best == 0) return std::nullopt;
  DosDirectory names;
  std::filesystem::path directory = best_root;
  for (const auto& part : host.lexically_relative(best_root)) {
    // A host path equal to the root is "." relative to it and yields no names.
    if (part == ".") continue;
    std::vector<HostEntry> entries;
    // The whole directory is listed, as the match is by host name and the DOS name is what is
    // sought. A part that DOS does not see, or that is a link, leaves the path without a DOS form.
    if (ListHostDirectory(directory, best_root, false, entries) != 0) return std::nullopt;
    auto it = std::find_if(entries.begin(), entries.end(), [&](const HostEntry& entry) {
      return entry.host_name == part.native() && !entry.is_link;
    });
    if (it == entries.end()) return std::nullopt;
    names.push_back(it->dos_name);
    directory /= it->host_name;
  }
  return std::pair{best, names};
}

// The order matters: every drive is put at its root first, then the start directory or else the
// host's working directory moves one of them, and the last fallback for the program path uses the
// current directory so found.
void HostDos::State::Start() {
  current_drive = drives.LowestMapped();
  for (const auto& [letter, directory] : drives.Entries()) current[letter] = {};

  bool placed = false;
  const std::string& start = options.start_directory;
  // A start directory without a drive, or on an unmapped one, is passed over, and the working
  // directory decides.
  if (start.size() >= 2 && start[1] == ':') {
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(start[0])));
    if (drives.IsMapped(letter)) {
      char drive = 0;
      DosDirectory names;
      std::filesystem::path host;
      if (LocateDirectory(start, drive, names, host) == 0) {
        current[drive] = names;
      } else {
        // A start directory that does not exist yet is still where the program starts; the
        // operations in it fail until it is made.
        std::string_view rest = std::string_view(start).substr(2);
        // Resolved by text alone: \NEW\..\DATA pushes NEW, pops it and leaves DATA. A ".." at the
        // root stays there, and empty pieces drop out, so C:DATA and C:\DATA come to the same.
        DosDirectory written;
        std::size_t begin = 0;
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
        current[letter] = written;
      }
      current_drive = letter;
      placed = true;
    }
  }
  if (!placed) {
    std::error_code error;
    std::filesystem::path working = std::filesystem::current_path(error);
    std::optional<std::filesystem::path> canonical;
    if (!error) canonical = Canonical(working);
    // A working directory outside the mapped drives changes nothing: the lowest drive stays
    // current, at its root.
    if (canonical) {
      if (auto place = DosPathOfHost(*canonical)) {
        current_drive = place->first;
        current[place->first] = place->second;
      }
    }
  }

  program_path = options.program_path;
  if (program_path.empty() && !options.host_executable.empty()) {
    std::optional<std::filesystem::path> canonical = Canonical(options.host_executable);
    if (canonical) {
      // Without names the place is a drive's root, which cannot be a program file.
      if (auto place = DosPathOfHost(*canonical); place && !place->second.empty()) {
        program_path = DosForm(place->first, place->second);
      }
    }
  }
  if (program_path.empty() && current_drive != 0) {
    std::string directory = DosForm(current_drive, current[current_drive]);
    // Only a root already ends in a backslash, so both "C:\EINRICHT.EXE" and
    // "C:\TALVEK\EINRICHT.EXE" come out with single separators.
    if (directory.back() != '\\') directory += '\\';
    program_path = directory + kProgramName;
  }
}

}  // namespace einricht

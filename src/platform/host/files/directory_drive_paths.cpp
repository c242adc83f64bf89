// HostDos: DOS paths resolved inside their drive, the start directory and the program path.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "platform/text/cp437.h"
#include "platform/dos_codes.h"
#include "platform/text/dos_name_rules.h"
#include "platform/host/files/dos_names.h"
#include "platform/host/files/dos_path.h"
#include "platform/host/files/host_errors.h"
#include "platform/host/files/directory_drive.h"
#include "platform/host/files/temporary_files.h"

namespace einricht {
namespace {

constexpr const char* kProgramName = "EINRICHT.EXE";

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

std::optional<std::filesystem::path> Canonical(const std::filesystem::path& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return std::nullopt;
  return std::filesystem::path(resolved);
}

}  // namespace

char HostDos::State::DriveLetter(int drive_number) const {
  if (drive_number == 0) return current_drive;
  if (drive_number < 1 || drive_number > 26) return 0;
  return static_cast<char>('A' + drive_number - 1);
}

int HostDos::State::RootOf(char letter, std::shared_ptr<const DriveRoot>& root) const {
  std::optional<std::filesystem::path> mapped = drives.DirectoryOf(letter);
  if (!mapped) return kInvalidDrive;
  return OpenDriveRoot(*mapped, root);
}

int HostDos::State::VanishedCode(const ResolvedDirectory& directory) const {
  std::shared_ptr<const DriveRoot> root;
  if (OpenDriveRoot(directory.root->Mapped(), root) != 0) return kDriveNotReady;
  struct stat now;
  struct stat then;
  if (::fstat(root->Fd(), &now) != 0 || ::fstat(directory.root->Fd(), &then) != 0)
    return kDriveNotReady;
  // A new directory in the old one's place is another diskette: the old is gone.
  if (now.st_dev != then.st_dev || now.st_ino != then.st_ino) return kDriveNotReady;
  return kPathNotFound;
}

void HostDos::State::SweepStaleTemporaries(const ResolvedDirectory& directory,
                                           const std::vector<std::string>* names) {
  struct stat status;
  if (::fstat(directory.Fd(), &status) != 0) return;
  if (!swept.insert({status.st_dev, status.st_ino}).second) return;
  if (names) {
    SweepStaleTemporaryFiles(directory.Fd(), *names);
  } else {
    SweepStaleTemporaryFiles(directory.Fd());
  }
}

void HostDos::State::SweepStaleTemporaries(KnownDirectory& place) {
  if (place.swept) return;
  place.swept = true;
  // What this operation read of the directory already tells which names to look at.
  SweepStaleTemporaries(place.directory, known.HasNames(place) ? &place.temporaries : nullptr);
}

KnownPlace HostDos::State::FromSearch(char drive, const DosDirectory& names) const {
  std::erase_if(searched, [](const auto& weak) { return weak.expired(); });
  for (const auto& weak : searched) {
    std::shared_ptr<const KnownPlace> live = weak.lock();
    if (live && (*live)->drive == drive && (*live)->names == names) return *live;
  }
  return nullptr;
}

int HostDos::State::EnterDirectory(const ResolvedDirectory& parent, const HostEntry& entry,
                                   ResolvedDirectory& directory) const {
  directory = ResolvedDirectory();
  directory.root = parent.root;
  directory.reached_by_link = entry.is_link;
  HostError error;
  if (entry.is_link) {
    error = OpenLinkTarget(parent, entry.host_name, O_RDONLY | O_DIRECTORY, directory.descriptor,
                           &directory.relative);
  } else {
    int fd = ::openat(parent.Fd(), entry.host_name.c_str(),
                      O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      error = LastHostError();
    } else {
      directory.descriptor = Descriptor(fd);
      directory.relative = JoinRelative(parent.relative, entry.host_name);
    }
  }
  return DosCodeFromErrno(error, HostOperation::kEnterDirectory);
}

int HostDos::State::Locate(std::string_view path, bool wildcards, int bad_name_code,
                           Location& location) const {
  location = Location();
  DosPath parsed;
  int parse_code = ParseDosPath(path, current_drive, current, wildcards, parsed);
  if (parse_code == kInvalidDrive) return kInvalidDrive;
  location.has_drive = parsed.has_drive;
  const char letter = parsed.drive;
  std::shared_ptr<const DriveRoot> root = known.Root(letter);
  if (!root) {
    if (int code = RootOf(letter, root)) return code;
    known.RememberRoot(letter, root);
  }
  if (parse_code != 0) return parse_code;
  location.drive = letter;
  location.trailing_separator = parsed.trailing_separator;
  std::vector<std::string>& components = parsed.components;
  const bool bad_last = parsed.bad_last;

  if (!components.empty()) {
    location.name = components.back();
    components.pop_back();
  }
  DosDirectory wanted_names;
  for (const std::string& component : components) wanted_names.push_back(DosUpper(component));
  // A live search's directory first: an entry of it is acted on where the search found it.
  if (KnownPlace searched_place = FromSearch(letter, wanted_names)) {
    if (known.Find(letter, wanted_names) != searched_place) known.Remember(searched_place);
    location.place = std::move(searched_place);
    location.parents = std::move(wanted_names);
    return bad_last ? bad_name_code : 0;
  }
  // The deepest directory on the way that this operation knows already.
  std::size_t depth = wanted_names.size();
  DosDirectory names = wanted_names;
  KnownPlace place;
  for (;; --depth, names.pop_back()) {
    place = known.Find(letter, names);
    if (place || depth == 0) break;
  }
  if (!place) {
    ResolvedDirectory top;
    top.root = root;
    place = std::make_shared<KnownDirectory>(letter, DosDirectory{}, std::move(top));
    known.Remember(place);
  }
  for (std::size_t i = depth; i < wanted_names.size(); ++i) {
    int code = 0;
    std::optional<HostEntry> entry = FindIn(*place, wanted_names[i], false, code);
    if (code != 0) return code;
    if (!entry || !entry->is_directory) return kPathNotFound;
    ResolvedDirectory below;
    if (int failed = EnterDirectory(place->directory, *entry, below)) return failed;
    names.push_back(entry->dos_name);
    auto next = std::make_shared<KnownDirectory>(letter, names, std::move(below));
    known.Remember(next);
    place = std::move(next);
  }
  location.place = std::move(place);
  location.parents = std::move(names);
  return bad_last ? bad_name_code : 0;
}

std::optional<HostEntry> HostDos::State::FindIn(KnownDirectory& place, const std::string& dos_name,
                                                bool with_attributes, int& code) const {
  code = 0;
  HostEntry entry;
  if (!known.HasNames(place)) {
    // Of the host names folding to a DOS name, the one spelled as DOS spells it sorts first
    // (upper case comes before lower case in ASCII and in the page's letters in UTF-8), so when
    // DOS sees that entry it is the reading's answer and the directory need not be read.
    HostName exact{dos_name, Cp437ToUtf8(dos_name)};
    if (DosNameOfHostName(exact.host_name) == dos_name &&
        DescribeHostEntry(place.directory, exact, with_attributes, entry)) {
      return entry;
    }
  }
  HostNames folding;
  if ((code = known.NamesFolding(place, dos_name, folding)) != 0) return std::nullopt;
  // Of names folding to one DOS name, the first whose entry DOS sees stands for them all.
  for (const HostName& name : folding) {
    if (DescribeHostEntry(place.directory, name, with_attributes, entry)) return entry;
  }
  return std::nullopt;
}

std::optional<HostEntry> HostDos::State::Find(const Location& location, bool with_attributes,
                                              int& code) const {
  code = 0;
  if (location.name.empty()) return std::nullopt;
  return FindIn(*location.place, DosUpper(location.name), with_attributes, code);
}

int HostDos::State::LocateDirectory(std::string_view path, char& drive, DosDirectory& names,
                                    KnownPlace& place) {
  place = nullptr;
  if (images.Holds(path)) return images.LocateDirectory(path, drive, names);
  Location location;
  if (int code = Locate(path, false, kPathNotFound, location)) return code;
  drive = location.drive;
  names = location.parents;
  if (location.name.empty()) {
    place = std::move(location.place);
    return 0;
  }
  int code = 0;
  std::optional<HostEntry> entry = Find(location, false, code);
  if (code != 0) return code;
  if (!entry || !entry->is_directory) return kPathNotFound;
  names.push_back(entry->dos_name);
  if (KnownPlace below = known.Find(drive, names)) {
    place = std::move(below);
    return 0;
  }
  ResolvedDirectory directory;
  if (int failed = EnterDirectory(location.Directory(), *entry, directory)) return failed;
  place = std::make_shared<KnownDirectory>(drive, names, std::move(directory));
  known.Remember(place);
  return 0;
}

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
  std::shared_ptr<const DriveRoot> best_root;
  for (const auto& [letter, directory] : drives.Entries()) {
    std::shared_ptr<const DriveRoot> root;
    if (RootOf(letter, root) != 0 || root->Canonical().empty()) continue;
    if (!LiesInside(host, root->Canonical())) continue;
    if (best == 0 || root->Canonical().native().size() > best_root->Canonical().native().size()) {
      best = letter;
      best_root = root;
    }
  }
  if (best == 0) return std::nullopt;
  DosDirectory names;
  ResolvedDirectory directory;
  directory.root = best_root;
  for (const auto& part : host.lexically_relative(best_root->Canonical())) {
    if (part == ".") continue;
    std::vector<HostEntry> entries;
    if (ListHostDirectory(directory, false, entries) != 0) return std::nullopt;
    auto it = std::find_if(entries.begin(), entries.end(), [&](const HostEntry& entry) {
      return entry.host_name == part.native() && !entry.is_link;
    });
    if (it == entries.end()) return std::nullopt;
    names.push_back(it->dos_name);
    if (it->is_directory) {
      ResolvedDirectory below;
      if (EnterDirectory(directory, *it, below) != 0) return std::nullopt;
      directory = std::move(below);
    }
  }
  return std::pair{best, names};
}

void HostDos::State::Start() {
  current_drive = drives.LowestMapped();
  for (const auto& [letter, directory] : drives.Entries()) current[letter] = {};

  bool placed = false;
  const std::string& start = options.start_directory;
  if (std::optional<char> named = DriveLetterOf(start)) {
    const char letter = *named;
    if (drives.IsMapped(letter)) {
      char drive = 0;
      DosDirectory names;
      KnownPlace host;
      if (LocateDirectory(start, drive, names, host) == 0) {
        current[drive] = names;
      } else {
        // A start directory that does not exist yet is still where the program starts; the
        // operations in it fail until it is made.
        std::string_view rest = std::string_view(start).substr(2);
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
      if (auto place = DosPathOfHost(*canonical); place && !place->second.empty()) {
        program_path = DosForm(place->first, place->second);
      }
    }
  }
  if (program_path.empty() && current_drive != 0) {
    std::string directory = DosForm(current_drive, current[current_drive]);
    if (directory.back() != '\\') directory += '\\';
    program_path = directory + kProgramName;
  }
}

}  // namespace einricht

// Directory drives: DOS paths resolved inside their drive, and the drive as a whole (its root,
// free space, disk reset, what a DOS engine mounts).
#include "platform/host/files/directory_drive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

#include "platform/dos_codes.h"
#include "platform/host/files/dos_names.h"
#include "platform/host/files/dos_path.h"
#include "platform/host/files/host_errors.h"
#include "platform/host/files/temporary_files.h"
#include "platform/text/cp437.h"
#include "platform/text/dos_name_rules.h"

namespace einricht {

// Only stores what it is given. The host directory is first opened when an operation asks for the
// root, so a drive can be built while its directory is absent.
DirectoryDrive::DirectoryDrive(char letter, std::filesystem::path directory, std::string label,
                               DirectoryDrives& shared, const CurrentDirectories& current,
                               std::function<std::string()> mounted_label)
    : letter_(letter),
      directory_(std::move(directory)),
      label_(std::move(label)),
      mounted_label_(std::move(mounted_label)),
      shared_(shared),
      current_(current) {}

// Locate keeps the root it gets here in shared_.known for the rest of the operation;
// CanonicalRoot, DosNamesOfHost, FreeBytes and DiskReset ask for it anew on each call.
int DirectoryDrive::RootOf(std::shared_ptr<const DriveRoot>& root) const {
  return OpenDriveRoot(directory_, root);
}

// Tells a lost directory from a lost drive after the host answered ENOENT. The mapped path is
// opened again and compared by device and inode with the root this directory was reached through.
// If the mapped directory was deleted and made anew, the path opens but the inode differs, so the
// answer is drive not ready; with the same inode only something below the root is missing.
int DirectoryDrives::VanishedCode(const ResolvedDirectory& directory) const {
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

// With names given, only those are looked at; with null, the sweep gets just the descriptor and
// has to find the names itself.
void DirectoryDrives::SweepStaleTemporaries(const ResolvedDirectory& directory,
                                            const std::vector<std::string>* names) {
  struct stat status;
  if (::fstat(directory.Fd(), &status) != 0) return;
  // Keyed by device and inode, so a directory reached both directly and through a link is swept
  // once. It is marked before the sweep, and later calls return here.
  if (!swept.insert({status.st_dev, status.st_ino}).second) return;
  if (names) {
    SweepStaleTemporaryFiles(directory.Fd(), *names);
  } else {
    SweepStaleTemporaryFiles(directory.Fd());
  }
}

// The flag on the place spares even the fstat that the other overload needs to recognise a
// directory it has swept.
void DirectoryDrives::SweepStaleTemporaries(KnownDirectory& place) {
  if (place.swept) return;
  place.swept = true;
  // What this operation read of the directory already tells which names to look at.
  SweepStaleTemporaries(place.directory, known.HasNames(place) ? &place.temporaries : nullptr);
}

// Gives the place held by a search that is still alive, or null. The list holds weak pointers, so
// it does not keep a finished search's directory open; dropping the expired ones here keeps it
// from growing. Both drive and names must match, since the same names can exist on two drives.
KnownPlace DirectoryDrives::FromSearch(char drive, const DosDirectory& names) const {
  std::erase_if(searched, [](const auto& weak) { return weak.expired(); });
  for (const auto& weak : searched) {
    std::shared_ptr<const KnownPlace> live = weak.lock();
    if (live && (*live)->drive == drive && (*live)->names == names) return *live;
  }
  return nullptr;
}

// Opens one level below parent and returns 0 or a DOS code. The output is reset first, so nothing
// of an earlier directory survives; after a failure it must not be used as an open directory.
int DirectoryDrives::EnterDirectory(const ResolvedDirectory& parent, const HostEntry& entry,
                                    ResolvedDirectory& directory) const {
  directory = ResolvedDirectory();
  directory.root = parent.root;
  directory.reached_by_link = entry.is_link;
  HostError error;
  if (entry.is_link) {
    // For a link the relative path is filled in by the call that resolves it, as it can't be had
    // by joining the link's name to the parent's path.
    error = OpenLinkTarget(parent, entry.host_name, O_RDONLY | O_DIRECTORY, directory.descriptor,
                           &directory.relative);
  } else {
    // O_NOFOLLOW makes the open fail if a link has taken the directory's place since the entry was
    // described.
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

// Splits a path into an opened parent directory and a last name that need not exist: for
// components A, B and F.TXT, parents is A, B and name is F.TXT. Callers look the name up with
// Find. Failures are ranked: invalid drive, drive that can't be opened, malformed path, missing
// parent, then a bad last name.
int DirectoryDrive::Locate(std::string_view path, bool wildcards, int bad_name_code,
                           Location& location) const {
  location = Location();
  DosPath parsed;
  int parse_code = ParseDosPath(path, current_, wildcards, parsed);
  if (parse_code == kInvalidDrive) return kInvalidDrive;
  location.has_drive = parsed.has_drive;
  const char letter = parsed.drive;
  // One root serves the whole operation until Forget, so its steps agree on which directory the
  // drive is.
  std::shared_ptr<const DriveRoot> root = shared_.known.Root(letter);
  if (!root) {
    if (int code = RootOf(root)) return code;
    shared_.known.RememberRoot(letter, root);
  }
  // Held back until the root is open, so a malformed path on a drive that is not ready reports the
  // drive.
  if (parse_code != 0) return parse_code;
  location.drive = letter;
  location.trailing_separator = parsed.trailing_separator;
  std::vector<std::string>& components = parsed.components;
  const bool bad_last = parsed.bad_last;

  // Without components the path means the top directory, and name stays empty; callers test for
  // that before using Find.
  if (!components.empty()) {
    location.name = components.back();
    components.pop_back();
  }
  DosDirectory wanted_names;
  for (const std::string& component : components) wanted_names.push_back(DosUpper(component));
  // A live search's directory first: an entry of it is acted on where the search found it.
  if (KnownPlace searched_place = shared_.FromSearch(letter, wanted_names)) {
    // Compared by pointer, since known may hold a different object under the same names.
    if (shared_.known.Find(letter, wanted_names) != searched_place)
      shared_.known.Remember(searched_place);
    location.place = std::move(searched_place);
    location.parents = std::move(wanted_names);
    return bad_last ? bad_name_code : 0;
  }
  // The deepest directory on the way that this operation knows already.
  std::size_t depth = wanted_names.size();
  DosDirectory names = wanted_names;
  KnownPlace place;
  // For A, B, C with only A known, depth goes 3, 2, 1 and names ends as A; the loop below then
  // opens B and C. Testing depth for 0 before the decrement keeps it from wrapping and pop_back
  // from meeting an empty list.
  for (;; --depth, names.pop_back()) {
    place = shared_.known.Find(letter, names);
    if (place || depth == 0) break;
  }
  if (!place) {
    ResolvedDirectory top;
    top.root = root;
    place = std::make_shared<KnownDirectory>(letter, DosDirectory{}, std::move(top));
    shared_.known.Remember(place);
  }
  // Each level is remembered as soon as it is entered, so another path of the same operation can
  // start from it.
  for (std::size_t i = depth; i < wanted_names.size(); ++i) {
    int code = 0;
    std::optional<HostEntry> entry = shared_.FindIn(*place, wanted_names[i], false, code);
    if (code != 0) return code;
    if (!entry || !entry->is_directory) return kPathNotFound;
    ResolvedDirectory below;
    if (int failed = shared_.EnterDirectory(place->directory, *entry, below)) return failed;
    names.push_back(entry->dos_name);
    auto next = std::make_shared<KnownDirectory>(letter, names, std::move(below));
    shared_.known.Remember(next);
    place = std::move(next);
  }
  location.place = std::move(place);
  location.parents = std::move(names);
  // The bad name is reported last, with location already filled in; a missing parent has returned
  // path not found before this.
  return bad_last ? bad_name_code : 0;
}

// An empty result with code 0 means no such entry; with another code the lookup itself failed.
// Callers must therefore check code before they take the entry as missing.
std::optional<HostEntry> DirectoryDrives::FindIn(KnownDirectory& place, const std::string& dos_name,
                                                 bool with_attributes, int& code) const {
  code = 0;
  HostEntry entry;
  if (!known.HasNames(place)) {
    // Of the host names folding to a DOS name, the one spelled as DOS spells it sorts first
    // (upper case comes before lower case in ASCII and in the page's letters in UTF-8), so when
    // DOS sees that entry it is the reading's answer and the directory need not be read.
    HostName exact{dos_name, Cp437ToUtf8(dos_name)};
    // The guess counts only if its host name maps back to the same DOS name. Asked for README.TXT,
    // a host file spelled that way is found by one lookup; if only readme.txt exists, the guess
    // fails and the names are read below.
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

// The name is folded to upper case here because FindIn compares DOS names as they stand. An empty
// name gives no entry and code 0, just like a missing file.
std::optional<HostEntry> DirectoryDrive::Find(const Location& location, bool with_attributes,
                                              int& code) const {
  code = 0;
  if (location.name.empty()) return std::nullopt;
  return shared_.FindIn(*location.place, DosUpper(location.name), with_attributes, code);
}

// Unlike Locate, this requires the last component to exist and be a directory, and opens it too.
// On failure place is null, while names may already hold the parents.
int DirectoryDrive::LocateDirectory(std::string_view path, DosDirectory& names, KnownPlace& place) {
  place = nullptr;
  Location location;
  if (int code = Locate(path, false, kPathNotFound, location)) return code;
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
  // Reusing a known place keeps what the operation has already read of it and saves opening it
  // again.
  if (KnownPlace below = shared_.known.Find(location.drive, names)) {
    place = std::move(below);
    return 0;
  }
  ResolvedDirectory directory;
  if (int failed = shared_.EnterDirectory(location.Directory(), *entry, directory)) return failed;
  place = std::make_shared<KnownDirectory>(location.drive, names, std::move(directory));
  shared_.known.Remember(place);
  return 0;
}

int DirectoryDrive::LocateDirectory(std::string_view path, DosDirectory& names) {
  KnownPlace place;
  return LocateDirectory(path, names, place);
}

int DirectoryDrive::OpenHostDirectory(std::string_view path,
                                      std::shared_ptr<const ResolvedDirectory>& directory) {
  DosDirectory names;
  KnownPlace place;
  if (int code = LocateDirectory(path, names, place)) return code;
  // The pointer aims at the directory but shares ownership of the whole place, so the descriptor
  // stays open for as long as the caller holds it, even after Forget.
  directory = std::shared_ptr<const ResolvedDirectory>(place, &place->directory);
  return 0;
}

std::filesystem::path DirectoryDrive::CanonicalRoot() const {
  std::shared_ptr<const DriveRoot> root;
  if (RootOf(root) != 0) return {};
  return root->Canonical();
}

// Walks down from the canonical root, listing each level to learn the DOS name of every host part.
// With the root at /srv/c, /srv/c/games/doom is looked up as games, then doom; the root itself
// yields a lone dot, which is skipped, and so an empty list.
std::optional<DosDirectory> DirectoryDrive::DosNamesOfHost(
    const std::filesystem::path& host) const {
  std::shared_ptr<const DriveRoot> root;
  if (RootOf(root) != 0 || root->Canonical().empty()) return std::nullopt;
  DosDirectory names;
  ResolvedDirectory directory;
  directory.root = root;
  for (const auto& part : host.lexically_relative(root->Canonical())) {
    if (part == ".") continue;
    std::vector<HostEntry> entries;
    if (ListHostDirectory(directory, false, entries) != 0) return std::nullopt;
    auto it = std::find_if(entries.begin(), entries.end(), [&](const HostEntry& entry) {
      // Host names are matched exactly, case included, and a link of that name does not count, so
      // a path through one has no DOS names here.
      return entry.host_name == part.native() && !entry.is_link;
    });
    if (it == entries.end()) return std::nullopt;
    names.push_back(it->dos_name);
    if (it->is_directory) {
      ResolvedDirectory below;
      if (shared_.EnterDirectory(directory, *it, below) != 0) return std::nullopt;
      directory = std::move(below);
    }
  }
  return names;
}

// An entry that does not exist yet gets the host name that creating it would use. Any failure
// gives an empty path.
std::filesystem::path DirectoryDrive::HostPathOf(std::string_view path) {
  Location location;
  if (Locate(path, false, kFileNotFound, location) != 0) return {};
  if (location.name.empty()) return location.Directory().HostPath();
  int code = 0;
  std::optional<HostEntry> entry = Find(location, false, code);
  if (code != 0) return {};
  return location.Directory().HostPath() /
         (entry ? entry->host_name : HostNameOfNewDosName(location.name));
}

DriveMount DirectoryDrive::Mount() const {
  // The canonical directory; a drive whose directory has vanished is mounted as it was named,
  // and is not ready there.
  std::filesystem::path canonical = CanonicalRoot();
  return DriveMount{canonical.empty() ? directory_ : canonical, false, Label()};
}

std::int32_t DirectoryDrive::FreeBytes() {
  std::shared_ptr<const DriveRoot> root;
  if (RootOf(root) != 0) return -1;
  struct statvfs status;
  if (::fstatvfs(root->Fd(), &status) != 0) return -1;
  // Widened before multiplying so that the product does not overflow 32 bits: 1,000,000 blocks of
  // 4096 bytes make 4,096,000,000, which is then capped at 2,147,483,647. A result of -1 means the
  // space could not be learnt.
  unsigned long long bytes = static_cast<unsigned long long>(status.f_bavail) * status.f_frsize;
  return bytes > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(bytes);
}

// The caller's set lets several drives on one host file system share a single sync. A drive that
// can't be opened has nothing to flush and counts as success.
int DirectoryDrive::DiskReset(std::set<dev_t>& synced) {
  std::shared_ptr<const DriveRoot> root;
  struct stat status;
  if (RootOf(root) != 0 || ::fstat(root->Fd(), &status) != 0) return 0;
  // The device is entered before the sync, so a failure is reported by the first drive on it and
  // not tried again with the same set.
  if (!synced.insert(status.st_dev).second) return 0;
  if (::syncfs(root->Fd()) != 0) return DosCodeFromErrno(LastHostError(), HostOperation::kWrite);
  return 0;
}

// The knowledge is shared, so this drops it for the other drives built on the same DirectoryDrives
// as well; the next operation opens roots and reads names afresh.
void DirectoryDrive::Forget() {
  shared_.known.Forget();
}

}  // namespace einricht

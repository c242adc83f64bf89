// HostDos: making, removing and changing directories, the drives' current directories and free
// space.
#include "platform/host/host_dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <set>

#include "platform/dos_codes.h"
#include "platform/text/dos_name_rules.h"
#include "platform/host/files/dos_names.h"
#include "platform/host/files/host_errors.h"
#include "platform/host/files/directory_drive.h"

namespace einricht {
namespace {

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

}  // namespace

int HostDos::MakeDirectory(std::string_view path) {
  if (state_->images.Holds(path)) return state_->images.Refuse(path, kPathNotFound);
  ForgetAfter ends(state_->known);
  Location location;
  if (int code = state_->Locate(path, false, kPathNotFound, location)) return code;
  if (location.name.empty()) return kAccessDenied;
  int code = 0;
  if (state_->Find(location, false, code)) return kAccessDenied;
  if (code != 0) return code;
  const std::string host = HostNameOfNewDosName(location.name);
  if (::mkdirat(location.Directory().Fd(), host.c_str(), 0777) != 0) {
    const HostError error = LastHostError();
    if (error.number == ENOENT) return state_->VanishedCode(location.Directory());
    return DosCodeFromErrno(error);
  }
  state_->changed_for_dos.insert(location.drive);
  state_->trace.Record("mkdir " + std::string(path));
  return 0;
}

int HostDos::RemoveDirectory(std::string_view path) {
  if (state_->images.Holds(path)) return state_->images.Refuse(path, kPathNotFound);
  ForgetAfter ends(state_->known);
  Location location;
  if (int code = state_->Locate(path, false, kPathNotFound, location)) return code;
  const DosDirectory& current = state_->current[location.drive];
  if (location.name.empty()) return current.empty() ? kCurrentDirectory : kAccessDenied;
  int code = 0;
  std::optional<HostEntry> entry = state_->Find(location, false, code);
  if (code != 0) return code;
  if (!entry || !entry->is_directory) return kPathNotFound;
  DosDirectory names = location.parents;
  names.push_back(entry->dos_name);
  if (names == current) return kCurrentDirectory;
  // A link goes as a link; what it leads to stays.
  if (entry->is_link) {
    if (::unlinkat(location.Directory().Fd(), entry->host_name.c_str(), 0) != 0) {
      return DosCodeFromErrno(LastHostError());
    }
  } else {
    ResolvedDirectory directory;
    if (state_->EnterDirectory(location.Directory(), *entry, directory) == 0) {
      state_->SweepStaleTemporaries(directory);
    }
    // AT_REMOVEDIR never follows: a link put in its place since is not removed.
    if (::unlinkat(location.Directory().Fd(), entry->host_name.c_str(), AT_REMOVEDIR) != 0) {
      return DosCodeFromErrno(LastHostError());  // ENOTDIR, no directory now, is path not found
    }
  }
  state_->changed_for_dos.insert(location.drive);
  state_->trace.Record("rmdir " + std::string(path));
  return 0;
}

int HostDos::ChangeDirectory(std::string_view path) {
  if (path.empty()) return 0;
  const std::optional<char> named = DriveLetterOf(path);
  if (named && path.size() == 2) {
    if (!state_->drives.IsMapped(*named)) return kInvalidDrive;
    state_->current_drive = *named;
  } else {
    char drive = 0;
    DosDirectory names;
    KnownPlace directory;
    if (int code = state_->LocateDirectory(path, drive, names, directory)) return code;
    state_->current[drive] = std::move(names);
    if (named) state_->current_drive = drive;
  }
  state_->trace.Record("chdir " + std::string(path));
  return 0;
}

int HostDos::CurrentDirectory(int drive_number, std::string& directory) {
  char letter = state_->DriveLetter(drive_number);
  if (letter == 0 || !state_->drives.IsMapped(letter)) return kInvalidDrive;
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

int HostDos::DiskReset() {
  std::set<dev_t> synced;
  for (const auto& [letter, directory] : state_->drives.Entries()) {
    if (state_->images.HoldsDrive(letter)) continue;  // read only
    std::shared_ptr<const DriveRoot> root;
    struct stat status;
    if (state_->RootOf(letter, root) != 0 || ::fstat(root->Fd(), &status) != 0) continue;
    if (!synced.insert(status.st_dev).second) continue;
    if (::syncfs(root->Fd()) != 0) return DosCodeFromErrno(LastHostError(), HostOperation::kWrite);
  }
  return 0;
}

}  // namespace einricht

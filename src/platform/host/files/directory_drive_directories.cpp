// Directory drives: making and removing directories.
#include "platform/host/files/directory_drive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_codes.h"
#include "platform/host/files/directory_drive.h"
#include "platform/host/files/dos_names.h"
#include "platform/host/files/host_errors.h"
#include "platform/text/dos_name_rules.h"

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

int DirectoryDrive::MakeDirectory(std::string_view path) {
  ForgetAfter ends(shared_.known);
  Location location;
  if (int code = Locate(path, false, kPathNotFound, location)) return code;
  if (location.name.empty()) return kAccessDenied;
  int code = 0;
  if (Find(location, false, code)) return kAccessDenied;
  if (code != 0) return code;
  const std::string host = HostNameOfNewDosName(location.name);
  if (::mkdirat(location.Directory().Fd(), host.c_str(), 0777) != 0) {
    const HostError error = LastHostError();
    if (error.number == ENOENT) return shared_.VanishedCode(location.Directory());
    return DosCodeFromErrno(error);
  }
  return 0;
}

int DirectoryDrive::RemoveDirectory(std::string_view path) {
  ForgetAfter ends(shared_.known);
  Location location;
  if (int code = Locate(path, false, kPathNotFound, location)) return code;
  auto held = current_.of.find(location.drive);
  const DosDirectory& current = held != current_.of.end() ? held->second : DosDirectory{};
  if (location.name.empty()) return current.empty() ? kCurrentDirectory : kAccessDenied;
  int code = 0;
  std::optional<HostEntry> entry = Find(location, false, code);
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
    if (shared_.EnterDirectory(location.Directory(), *entry, directory) == 0) {
      shared_.SweepStaleTemporaries(directory);
    }
    // AT_REMOVEDIR never follows: a link put in its place since is not removed.
    if (::unlinkat(location.Directory().Fd(), entry->host_name.c_str(), AT_REMOVEDIR) != 0) {
      return DosCodeFromErrno(LastHostError());  // ENOTDIR, no directory now, is path not found
    }
  }
  return 0;
}

}  // namespace einricht

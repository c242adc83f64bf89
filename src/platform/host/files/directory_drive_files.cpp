// HostDos: files, opened as host descriptors; read-only enforced here, whoever runs us.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/text/cp437.h"
#include "platform/dos_codes.h"
#include "platform/host/files/dos_names.h"
#include "platform/host/files/host_errors.h"
#include "platform/host/host_dos.h"
#include "platform/host/files/directory_drive.h"
#include "platform/host/files/temporary_files.h"

namespace einricht {
namespace {

// CreateHostFile met a file this operation did not know of.
constexpr int kStaleView = -1;

mode_t CurrentUmask() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// On DOS the extension alone makes a program.
bool IsProgramName(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string extension = DosUpper(name.substr(dot + 1));
  return extension == "EXE" || extension == "COM" || extension == "BAT";
}

// Before any other use of a file: the copy in progress leaves its files as plain chunks would.
int SettledCode(std::optional<CopyRun>& run) {
  return DosCodeFromErrno(SettleCopyRun(run), HostOperation::kWrite);
}

}  // namespace

HostError OpenEntry(const ResolvedDirectory& directory, const HostEntry& entry, int flags,
                    int& fd) {
  if (entry.is_link) {
    Descriptor target;
    if (HostError error = OpenLinkTarget(directory, entry.host_name, flags | O_NONBLOCK, target)) {
      return error.number == EXDEV || error.number == ELOOP ? HostError{ENOENT} : error;
    }
    struct stat status;
    if (::fstat(target.Get(), &status) != 0 || !S_ISREG(status.st_mode)) return HostError{EACCES};
    fd = target.Release();
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return {};
  }
  fd = ::openat(directory.Fd(), entry.host_name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ELOOP ? HostError{ENOENT} : LastHostError();
  return {};
}

int HostDos::OpenFile(std::string_view path, std::uint8_t open_mode, FileHandle& handle) {
  if (state_->images.Holds(path)) return state_->images.OpenFile(path, open_mode, handle);
  int access = open_mode & 7;
  if (access > 2) return kInvalidAccessCode;
  Location location;
  if (int code = state_->Locate(path, false, kFileNotFound, location)) return code;
  if (location.name.empty() || location.trailing_separator) return kFileNotFound;
  int code = 0;
  std::optional<HostEntry> entry = state_->Find(location, false, code);
  if (code != 0) return code;
  if (!entry) return kFileNotFound;
  if (entry->is_directory) return kAccessDenied;
  if (access != 0 && entry->read_only) return kAccessDenied;
  int flags = access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR;
  int fd = -1;
  if (HostError error = OpenEntry(location.Directory(), *entry, flags, fd)) {
    return DosCodeFromErrno(error);
  }
  OpenHostFile file;
  file.can_read = access != 1;
  file.can_write = access != 0;
  state_->files[fd] = std::move(file);
  handle = fd;
  return 0;
}

int HostDos::CreateFile(std::string_view path, FileHandle& handle, CreateMode mode) {
  if (state_->images.Holds(path)) return state_->images.Refuse(path, kPathNotFound);
  int code = CreateHostFile(path, handle, mode);
  if (code == kStaleView) {
    // The file came to be since this operation read its directory: look again.
    state_->known.Forget();
    code = CreateHostFile(path, handle, mode);
    if (code == kStaleView) code = kAccessDenied;  // it is there all the same
  }
  return code;
}

int HostDos::CreateHostFile(std::string_view path, FileHandle& handle, CreateMode mode) {
  Location location;
  if (int code = state_->Locate(path, false, kPathNotFound, location)) return code;
  if (location.name.empty() || location.trailing_separator) return kPathNotFound;
  int code = 0;
  std::optional<HostEntry> entry = state_->Find(location, false, code);
  if (code != 0) return code;
  if (entry && (entry->is_directory || entry->read_only)) return kAccessDenied;
  state_->SweepStaleTemporaries(*location.place);

  const bool program = IsProgramName(location.name);
  const mode_t requested = program ? 0777 : 0666;  // less the umask, as the host applies it
  const std::string target = entry ? entry->host_name : HostNameOfNewDosName(location.name);
  const ResolvedDirectory& directory = location.Directory();
  auto vanished_or = [&](HostError error, HostOperation operation) {
    return error.number == ENOENT ? state_->VanishedCode(directory)
                                  : DosCodeFromErrno(error, operation);
  };
  OpenHostFile file;
  file.can_read = true;
  file.can_write = true;
  int fd = -1;
  if (mode == CreateMode::kReplaceWhenClosed) {
    // A link in the target's place is replaced by the file, never written through.
    if (HostError error = CreateTemporaryFile(directory.Fd(), requested,
                                              state_->unnamed_temporaries, fd, file.temporary)) {
      return vanished_or(error, HostOperation::kAny);
    }
    file.replaces = true;
    file.target = target;
    file.target_existed = entry.has_value();
    file.dos_name = DosUpper(location.name);
    file.place = location.place;
  } else if (entry) {
    if (HostError error = OpenEntry(directory, *entry, O_RDWR | O_TRUNC, fd)) {
      return vanished_or(error, HostOperation::kAny);
    }
    // A created file is a plain one again, whatever it was before.
    ::fremovexattr(fd, kDosAttributeName);
    struct stat status;
    if (program && ::fstat(fd, &status) == 0) {
      ::fchmod(fd, (status.st_mode & 07777) | (0111 & ~CurrentUmask()));
    }
  } else {
    // O_EXCL and O_NOFOLLOW: a host name DOS does not see (a link leading out, say) is never
    // written through.
    fd = ::openat(directory.Fd(), target.c_str(),
                  O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, requested);
    if (fd < 0) {
      const HostError error = LastHostError();
      if (error.number == EEXIST && state_->known.HasNames(*location.place)) return kStaleView;
      return vanished_or(error, HostOperation::kCreate);
    }
    state_->known.Add(*location.place, HostName{DosUpper(location.name), target});
  }
  state_->changed_for_dos.insert(location.drive);
  file.drive = location.drive;
  // A file that replaces its old version only at its close is traced when it is in place, so
  // the trace never names a file that did not come to be.
  if (!file.replaces) {
    state_->trace.Record("create " + std::string(path));
  } else {
    file.created_as = path;
  }
  state_->files[fd] = std::move(file);
  handle = fd;
  return 0;
}

int HostDos::ReadFile(FileHandle handle, void* buffer, std::uint32_t count) {
  if (state_->images.HoldsHandle(handle)) return state_->images.ReadFile(handle, buffer, count);
  if (int code = SettledCode(state_->copy_run)) return code;
  auto it = state_->files.find(handle);
  if (it == state_->files.end()) return kBadHandle;
  if (!it->second.can_read) return kAccessDenied;
  auto* bytes = static_cast<char*>(buffer);
  std::uint32_t done = 0;
  while (done < count) {
    ssize_t got = ::read(handle, bytes + done, count - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return DosCodeFromErrno(LastHostError(), HostOperation::kRead);
    }
    if (got == 0) return kShortRead;
    done += static_cast<std::uint32_t>(got);
  }
  return 0;
}

int HostDos::WriteFile(FileHandle handle, const void* buffer, std::uint32_t count) {
  if (state_->images.HoldsHandle(handle)) return kAccessDenied;  // opened for reading only
  if (int code = SettledCode(state_->copy_run)) return code;
  auto it = state_->files.find(handle);
  if (it == state_->files.end()) return kBadHandle;
  if (!it->second.can_write) return kAccessDenied;
  const auto* bytes = static_cast<const char*>(buffer);
  std::uint32_t done = 0;
  while (done < count) {
    ssize_t put = ::write(handle, bytes + done, count - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return DosCodeFromErrno(LastHostError(), HostOperation::kWrite);
    }
    if (put == 0) return kShortWrite;
    done += static_cast<std::uint32_t>(put);
  }
  return 0;
}

int HostDos::CopyFileBytes(FileHandle source, FileHandle destination, void* buffer,
                           std::uint32_t count, bool& failed_reading) {
  failed_reading = false;
  std::optional<CopyRun>& run = state_->copy_run;
  if (run && (run->source != source || run->destination != destination)) {
    if (int code = SettledCode(run)) return code;
  }
  auto from = state_->files.find(source);
  auto to = state_->files.find(destination);
  std::uint32_t done = 0;
  if (!state_->images.HoldsHandle(source) && from != state_->files.end() && from->second.can_read &&
      to != state_->files.end() && to->second.can_write) {
    // Inside the kernel where both files allow it; whatever it cannot move (an end of file, an
    // error, files it refuses) goes through the buffer, which answers as a copy through it does.
    // Into a file no one sees before its close, a unit at a time, the way one large copy goes.
    const OpenHostFile& written = to->second;
    if (written.replaces && written.temporary.empty() && source != destination) {
      if (!run) {
        CopyRun started;
        if (!StartCopyRun(source, destination, started)) run = started;
      }
      if (run) {
        done = MoveChunk(*run, count);
        if (done == count) return 0;
        if (int code = SettledCode(run)) return code;
      }
    }
    while (done < count) {
      ssize_t moved = ::copy_file_range(source, nullptr, destination, nullptr, count - done, 0);
      if (moved < 0 && errno == EINTR) continue;
      if (moved <= 0) break;
      done += static_cast<std::uint32_t>(moved);
    }
  }
  if (done == count) return 0;
  return Dos::CopyFileBytes(source, destination, buffer, count - done, failed_reading);
}

int HostDos::SeekFile(FileHandle handle, std::int32_t position) {
  if (state_->images.HoldsHandle(handle)) return state_->images.SeekFile(handle, position);
  if (int code = SettledCode(state_->copy_run)) return code;
  if (!state_->files.count(handle)) return kBadHandle;
  if (position < 0) return kInvalidFunction;
  if (::lseek(handle, position, SEEK_SET) < 0) return DosCodeFromErrno(LastHostError());
  return 0;
}

int HostDos::FileSize(FileHandle handle, std::int32_t& size) {
  if (state_->images.HoldsHandle(handle)) return state_->images.FileSize(handle, size);
  if (int code = SettledCode(state_->copy_run)) return code;
  if (!state_->files.count(handle)) return kBadHandle;
  struct stat status;
  if (::fstat(handle, &status) != 0) return DosCodeFromErrno(LastHostError());
  // A capped size would have the copy cut the file short without a word.
  if (status.st_size > INT32_MAX) return kFileTooLarge;
  size = static_cast<std::int32_t>(status.st_size);
  return 0;
}

int HostDos::CloseFile(FileHandle handle) {
  if (state_->images.HoldsHandle(handle)) return state_->images.CloseFile(handle);
  if (int code = SettledCode(state_->copy_run)) return code;
  auto it = state_->files.find(handle);
  if (it == state_->files.end()) return kBadHandle;
  OpenHostFile file = std::move(it->second);
  state_->files.erase(it);
  if (!file.replaces) {
    return ::close(handle) == 0 ? 0 : DosCodeFromErrno(LastHostError(), HostOperation::kWrite);
  }
  const ResolvedDirectory& directory = file.place->directory;
  const HostError error =
      PutTemporaryInPlace(directory.Fd(), handle, file.temporary, file.target, file.target_existed);
  if (error.number == ENOENT) return state_->VanishedCode(directory);
  if (error) return DosCodeFromErrno(error, HostOperation::kWrite);
  if (!file.target_existed) state_->known.Add(*file.place, HostName{file.dos_name, file.target});
  state_->changed_for_dos.insert(file.drive);
  state_->trace.Record("create " + file.created_as);
  return 0;
}

int HostDos::DeleteFile(std::string_view path) {
  if (state_->images.Holds(path)) return state_->images.Refuse(path, kFileNotFound);
  Location location;
  if (int code = state_->Locate(path, false, kFileNotFound, location)) return code;
  if (location.name.empty() || location.trailing_separator) return kFileNotFound;
  int code = 0;
  std::optional<HostEntry> entry = state_->Find(location, false, code);
  if (code != 0) return code;
  if (!entry) return kFileNotFound;
  if (entry->is_directory || entry->read_only) return kAccessDenied;
  const bool removed = ::unlinkat(location.Directory().Fd(), entry->host_name.c_str(), 0) == 0;
  const HostError error = removed ? HostError{} : LastHostError();
  state_->known.Forget();  // the act ends the operation
  // A directory put in its place since is not removed (EISDIR, access denied).
  if (error) return DosCodeFromErrno(error);
  state_->changed_for_dos.insert(location.drive);
  state_->trace.Record("delete " + std::string(path));
  return 0;
}

}  // namespace einricht

// Directory drives: files, opened as host descriptors; read-only enforced here, whoever runs us.
#include "platform/host/files/directory_drive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/dos_codes.h"
#include "platform/host/files/dos_names.h"
#include "platform/host/files/host_errors.h"
#include "platform/host/files/temporary_files.h"
#include "platform/text/cp437.h"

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

DirectoryDrives::~DirectoryDrives() {
  for (auto& [handle, file] : files) {
    ::close(handle);
    if (!file.temporary.empty()) DropTemporaryFile(file.place->directory.Fd(), file.temporary);
  }
}

int DirectoryDrives::SettledCode() {
  return DosCodeFromErrno(SettleCopyRun(copy_run), HostOperation::kWrite);
}

int DirectoryDrive::OpenFile(std::string_view path, int access, FileHandle& handle) {
  Location location;
  if (int code = Locate(path, false, kFileNotFound, location)) return code;
  if (location.name.empty() || location.trailing_separator) return kFileNotFound;
  int code = 0;
  std::optional<HostEntry> entry = Find(location, false, code);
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
  shared_.files[fd] = std::move(file);
  handle = fd;
  return 0;
}

int DirectoryDrive::CreateFile(std::string_view path, CreateMode mode, FileHandle& handle) {
  int code = CreateHostFile(path, handle, mode);
  if (code == kStaleView) {
    // The file came to be since this operation read its directory: look again.
    shared_.known.Forget();
    code = CreateHostFile(path, handle, mode);
    if (code == kStaleView) code = kAccessDenied;  // it is there all the same
  }
  return code;
}

int DirectoryDrive::CreateHostFile(std::string_view path, FileHandle& handle, CreateMode mode) {
  Location location;
  if (int code = Locate(path, false, kPathNotFound, location)) return code;
  if (location.name.empty() || location.trailing_separator) return kPathNotFound;
  int code = 0;
  std::optional<HostEntry> entry = Find(location, false, code);
  if (code != 0) return code;
  if (entry && (entry->is_directory || entry->read_only)) return kAccessDenied;
  shared_.SweepStaleTemporaries(*location.place);

  const bool program = IsProgramName(location.name);
  const mode_t requested = program ? 0777 : 0666;  // less the umask, as the host applies it
  const std::string target = entry ? entry->host_name : HostNameOfNewDosName(location.name);
  const ResolvedDirectory& directory = location.Directory();
  auto vanished_or = [&](HostError error, HostOperation operation) {
    return error.number == ENOENT ? shared_.VanishedCode(directory)
                                  : DosCodeFromErrno(error, operation);
  };
  OpenHostFile file;
  file.can_read = true;
  file.can_write = true;
  int fd = -1;
  if (mode == CreateMode::kReplaceWhenClosed) {
    // A link in the target's place is replaced by the file, never written through.
    if (HostError error = CreateTemporaryFile(directory.Fd(), requested,
                                              shared_.unnamed_temporaries, fd, file.temporary)) {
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
      if (error.number == EEXIST && shared_.known.HasNames(*location.place)) return kStaleView;
      return vanished_or(error, HostOperation::kCreate);
    }
    shared_.known.Add(*location.place, HostName{DosUpper(location.name), target});
  }
  shared_.files[fd] = std::move(file);
  handle = fd;
  return 0;
}

int DirectoryDrive::ReadFile(FileHandle handle, void* buffer, std::uint32_t count) {
  if (int code = shared_.SettledCode()) return code;
  auto it = shared_.files.find(handle);
  if (it == shared_.files.end()) return kBadHandle;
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

int DirectoryDrive::WriteFile(FileHandle handle, const void* buffer, std::uint32_t count) {
  if (int code = shared_.SettledCode()) return code;
  auto it = shared_.files.find(handle);
  if (it == shared_.files.end()) return kBadHandle;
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

int DirectoryDrive::MoveFileBytes(FileHandle source, FileHandle destination, std::uint32_t count,
                                  std::uint32_t& moved) {
  std::optional<CopyRun>& run = shared_.copy_run;
  std::uint32_t& done = moved;
  done = 0;
  if (run && (run->source != source || run->destination != destination)) {
    if (int code = shared_.SettledCode()) return code;
  }
  auto from = shared_.files.find(source);
  auto to = shared_.files.find(destination);
  if (from != shared_.files.end() && from->second.can_read && to != shared_.files.end() &&
      to->second.can_write) {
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
        if (int code = shared_.SettledCode()) return code;
      }
    }
    while (done < count) {
      ssize_t copied = ::copy_file_range(source, nullptr, destination, nullptr, count - done, 0);
      if (copied < 0 && errno == EINTR) continue;
      if (copied <= 0) break;
      done += static_cast<std::uint32_t>(copied);
    }
  }
  return 0;
}

int DirectoryDrive::SeekFile(FileHandle handle, std::int32_t position) {
  if (int code = shared_.SettledCode()) return code;
  if (!shared_.files.count(handle)) return kBadHandle;
  if (position < 0) return kInvalidFunction;
  if (::lseek(handle, position, SEEK_SET) < 0) return DosCodeFromErrno(LastHostError());
  return 0;
}

int DirectoryDrive::FileSize(FileHandle handle, std::int32_t& size) {
  if (int code = shared_.SettledCode()) return code;
  if (!shared_.files.count(handle)) return kBadHandle;
  struct stat status;
  if (::fstat(handle, &status) != 0) return DosCodeFromErrno(LastHostError());
  // A capped size would have the copy cut the file short without a word.
  if (status.st_size > INT32_MAX) return kFileTooLarge;
  size = static_cast<std::int32_t>(status.st_size);
  return 0;
}

int DirectoryDrive::CloseFile(FileHandle handle) {
  if (int code = shared_.SettledCode()) return code;
  auto it = shared_.files.find(handle);
  if (it == shared_.files.end()) return kBadHandle;
  OpenHostFile file = std::move(it->second);
  shared_.files.erase(it);
  if (!file.replaces) {
    return ::close(handle) == 0 ? 0 : DosCodeFromErrno(LastHostError(), HostOperation::kWrite);
  }
  const ResolvedDirectory& directory = file.place->directory;
  const HostError error =
      PutTemporaryInPlace(directory.Fd(), handle, file.temporary, file.target, file.target_existed);
  if (error.number == ENOENT) return shared_.VanishedCode(directory);
  if (error) return DosCodeFromErrno(error, HostOperation::kWrite);
  if (!file.target_existed) shared_.known.Add(*file.place, HostName{file.dos_name, file.target});
  return 0;
}

bool DirectoryDrive::HoldsFile(FileHandle handle) const {
  return shared_.files.count(handle) != 0;
}

int DirectoryDrive::DeleteFile(std::string_view path) {
  Location location;
  if (int code = Locate(path, false, kFileNotFound, location)) return code;
  if (location.name.empty() || location.trailing_separator) return kFileNotFound;
  int code = 0;
  std::optional<HostEntry> entry = Find(location, false, code);
  if (code != 0) return code;
  if (!entry) return kFileNotFound;
  if (entry->is_directory || entry->read_only) return kAccessDenied;
  const bool removed = ::unlinkat(location.Directory().Fd(), entry->host_name.c_str(), 0) == 0;
  const HostError error = removed ? HostError{} : LastHostError();
  shared_.known.Forget();  // the act ends the operation
  // A directory put in its place since is not removed (EISDIR, access denied).
  return DosCodeFromErrno(error);
}

int DirectoryDrive::OpenProgram(std::string_view path, std::size_t start_bytes,
                                ProgramFile& program) {
  Location location;
  int code = Locate(path, false, kFileNotFound, location);
  if (code == kPathNotFound) code = kFileNotFound;
  if (code != 0) return code;
  if (location.name.empty() || location.trailing_separator) return kFileNotFound;
  std::optional<HostEntry> entry = Find(location, false, code);
  if (code != 0) return code;
  if (!entry) return kFileNotFound;
  if (entry->is_directory) return kAccessDenied;
  program.host_path = location.Directory().HostPath() / entry->host_name;
  // The file examined is the file run: opened once, through the directory it was found in.
  if (HostError error = OpenProgramFile(location.Directory(), *entry, program.host_file)) {
    return error.number == ENOENT ? kFileNotFound : kAccessDenied;
  }
  struct stat status;
  if (::fstat(program.host_file.Get(), &status) == 0) {
    program.size = static_cast<std::uint64_t>(status.st_size);
  }
  program.start.assign(start_bytes, '\0');
  const ssize_t got = ::pread(program.host_file.Get(), program.start.data(), start_bytes, 0);
  // One that cannot be read (opened as a path alone) is left to the host, which may run it.
  program.readable = got >= 0;
  program.start.resize(got >= 0 ? static_cast<std::size_t>(got) : 0);
  return 0;
}

}  // namespace einricht

// HostDos: files, opened as host descriptors; read-only enforced here, whoever runs us.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/cp437.h"
#include "platform/host/dos_names.h"
#include "platform/host/host_dos.h"
#include "platform/host/host_dos_state.h"
#include "platform/host/temporary_files.h"

namespace einricht {
namespace {

constexpr const char* kTemporaryPrefix = ".einricht-";  // never a valid 8.3 name
constexpr int kFileTooLarge = 107;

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

int ReadErrorCode(int error) {
  return error == EIO ? 161 : DosCodeFromErrno(error);
}

int WriteErrorCode(int error) {
  if (error == EIO) return 160;
  return DosCodeFromErrno(error);
}

}  // namespace

int HostDos::OpenFile(std::string_view path, std::uint8_t open_mode, FileHandle& handle) {
  if (state_->images.Holds(path)) return state_->images.OpenFile(path, open_mode, handle);
  int access = open_mode & 7;
  if (access > 2) return 12;
  Location location;
  if (int code = state_->Locate(path, false, 2, location)) return code;
  if (location.name.empty() || location.trailing_separator) return 2;
  int code = 0;
  std::optional<HostEntry> entry = state_->Find(location, false, code);
  if (code != 0) return code;
  if (!entry) return 2;
  if (entry->is_directory || entry->link_to_directory) return 5;
  if (access != 0 && entry->read_only) return 5;
  int flags = access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR;
  std::filesystem::path host = location.directory / entry->host_name;
  int fd = ::open(host.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return DosCodeFromErrno(errno);
  state_->files[fd] = OpenHostFile{access != 1, access != 0, {}, {}, {}};
  handle = fd;
  return 0;
}

int HostDos::CreateFile(std::string_view path, FileHandle& handle, CreateMode mode) {
  if (state_->images.Holds(path)) return state_->images.Refuse(path, 3);
  Location location;
  if (int code = state_->Locate(path, false, 3, location)) return code;
  if (location.name.empty() || location.trailing_separator) return 3;
  int code = 0;
  std::optional<HostEntry> entry = state_->Find(location, false, code);
  if (code != 0) return code;
  if (entry && (entry->is_directory || entry->link_to_directory || entry->read_only)) return 5;

  mode_t permissions = (IsProgramName(location.name) ? 0777 : 0666) & ~CurrentUmask();
  std::filesystem::path target =
      location.directory / (entry ? entry->host_name : Cp437ToUtf8(location.name));
  OpenHostFile file{true, true, {}, {}, {}};
  int fd = -1;
  if (mode == CreateMode::kReplaceWhenClosed) {
    std::string pattern = (location.directory / kTemporaryPrefix).string() + "XXXXXX";
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return DosCodeFromErrno(errno);
    if (::fchmod(fd, permissions) != 0) {
      int error = errno;
      ::close(fd);
      ::unlink(pattern.c_str());
      return DosCodeFromErrno(error);
    }
    file.replace_target = target;
    file.temporary = pattern;
    RegisterTemporaryFile(file.temporary);
  } else if (entry) {
    fd = ::open(target.c_str(), O_RDWR | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return DosCodeFromErrno(errno);
    // A created file is a plain one again, whatever it was before.
    ::fremovexattr(fd, kDosAttributeName);
    struct stat status;
    if (IsProgramName(location.name) && ::fstat(fd, &status) == 0) {
      ::fchmod(fd, (status.st_mode & 07777) | (0111 & permissions));
    }
  } else {
    // O_EXCL and O_NOFOLLOW: a host name DOS does not see (a link leading out, say) is never
    // written through.
    fd = ::open(target.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, permissions);
    if (fd < 0) {
      int error = errno;
      return error == ELOOP ? 5 : DosCodeFromErrno(error);
    }
  }
  // A file that replaces its old version only at its close is traced when it is in place, so
  // the trace never names a file that did not come to be.
  if (file.temporary.empty()) {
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
  auto it = state_->files.find(handle);
  if (it == state_->files.end()) return 6;
  if (!it->second.can_read) return 5;
  auto* bytes = static_cast<char*>(buffer);
  std::uint32_t done = 0;
  while (done < count) {
    ssize_t got = ::read(handle, bytes + done, count - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return ReadErrorCode(errno);
    }
    if (got == 0) return 100;
    done += static_cast<std::uint32_t>(got);
  }
  return 0;
}

int HostDos::WriteFile(FileHandle handle, const void* buffer, std::uint32_t count) {
  if (state_->images.HoldsHandle(handle)) return 5;  // opened for reading only
  auto it = state_->files.find(handle);
  if (it == state_->files.end()) return 6;
  if (!it->second.can_write) return 5;
  const auto* bytes = static_cast<const char*>(buffer);
  std::uint32_t done = 0;
  while (done < count) {
    ssize_t put = ::write(handle, bytes + done, count - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return WriteErrorCode(errno);
    }
    if (put == 0) return 101;
    done += static_cast<std::uint32_t>(put);
  }
  return 0;
}

int HostDos::SeekFile(FileHandle handle, std::int32_t position) {
  if (state_->images.HoldsHandle(handle)) return state_->images.SeekFile(handle, position);
  if (!state_->files.count(handle)) return 6;
  if (position < 0) return 1;
  if (::lseek(handle, position, SEEK_SET) < 0) return DosCodeFromErrno(errno);
  return 0;
}

int HostDos::FileSize(FileHandle handle, std::int32_t& size) {
  if (state_->images.HoldsHandle(handle)) return state_->images.FileSize(handle, size);
  if (!state_->files.count(handle)) return 6;
  struct stat status;
  if (::fstat(handle, &status) != 0) return DosCodeFromErrno(errno);
  // A capped size would have the copy cut the file short without a word.
  if (status.st_size > INT32_MAX) return kFileTooLarge;
  size = static_cast<std::int32_t>(status.st_size);
  return 0;
}

int HostDos::CloseFile(FileHandle handle) {
  if (state_->images.HoldsHandle(handle)) return state_->images.CloseFile(handle);
  auto it = state_->files.find(handle);
  if (it == state_->files.end()) return 6;
  OpenHostFile file = std::move(it->second);
  state_->files.erase(it);
  int code = ::close(handle) == 0 ? 0 : WriteErrorCode(errno);
  if (file.temporary.empty()) return code;
  if (code == 0 && ::rename(file.temporary.c_str(), file.replace_target.c_str()) != 0) {
    code = DosCodeFromErrno(errno);
  }
  if (code != 0) {
    ::unlink(file.temporary.c_str());
  } else {
    state_->trace.Record("create " + file.created_as);
  }
  ForgetTemporaryFile(file.temporary);  // only now: a signal before this still removes it
  return code;
}

int HostDos::DeleteFile(std::string_view path) {
  if (state_->images.Holds(path)) return state_->images.Refuse(path, 2);
  Location location;
  if (int code = state_->Locate(path, false, 2, location)) return code;
  if (location.name.empty() || location.trailing_separator) return 2;
  int code = 0;
  std::optional<HostEntry> entry = state_->Find(location, false, code);
  if (code != 0) return code;
  if (!entry) return 2;
  if (entry->is_directory || entry->read_only) return 5;
  std::filesystem::path host = location.directory / entry->host_name;
  if (::unlink(host.c_str()) != 0) return DosCodeFromErrno(errno);
  state_->trace.Record("delete " + std::string(path));
  return 0;
}

}  // namespace einricht

// einricht-dos-view: started inside the DOS engine's sandbox, it lays a name view over each
// directory drive given (code page 437 names outward, the setup's UTF-8 names on the host, no
// caching, so host changes are seen at once), then runs the engine without privileges and ends
// with it. The views vanish with the sandbox's mount namespace.
//
// Usage: einricht-dos-view DIRECTORY... -- PROGRAM [ARGUMENT...]
#define FUSE_USE_VERSION 31

#include <fcntl.h>
#include <fuse.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/engine/name_view.h"

namespace {

using einricht::HostName;
using einricht::ViewDirectory;
using einricht::ViewHostName;

constexpr char kProgramName[] = "einricht-dos-view";
constexpr int kCannotServe = 125;  // before the engine started

struct View {
  int root = -1;  // the host directory, opened before the view was laid over it
};

int Root() {
  return static_cast<View*>(fuse_get_context()->private_data)->root;
}

// An entry of the view as the host names it: the directory holding it (to be closed by the
// caller unless it is the root) and its host name, "." for the root.
struct Place {
  int directory = -1;
  std::string name = ".";
  bool owned = false;
  Place() = default;
  Place(const Place&) = delete;
  Place& operator=(const Place&) = delete;
  ~Place() {
    if (owned) ::close(directory);
  }
};

// Walks `path` (components in code page 437) from the root; -errno when a directory on the
// way is missing. `changing`: the entry reached is to be made, changed or removed.
int Locate(const char* path, Place& place, bool changing = false) {
  place.directory = Root();
  std::string rest(path);
  std::size_t at = 0;
  while (at < rest.size()) {
    while (at < rest.size() && rest[at] == '/') ++at;
    if (at >= rest.size()) break;
    std::size_t end = rest.find('/', at);
    if (end == std::string::npos) end = rest.size();
    const std::string component = rest.substr(at, end - at);
    if (place.name != ".") {
      // Readable: a name not spelled as DOS spells it is found by reading the directory.
      int below = ::openat(place.directory, place.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (below < 0 && errno == EACCES)
        below = ::openat(place.directory, place.name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (below < 0) return -errno;
      if (place.owned) ::close(place.directory);
      place.directory = below;
      place.owned = true;
    }
    place.name = ViewHostName(place.directory, component, changing && end == rest.size());
    at = end;
  }
  return 0;
}

int Result(int outcome) {
  return outcome < 0 ? -errno : 0;
}

void* Init(fuse_conn_info*, fuse_config* config) {
  config->entry_timeout = 0;
  config->attr_timeout = 0;
  config->negative_timeout = 0;
  config->hard_remove = 1;  // an open file removed is gone, not renamed aside
  config->use_ino = 1;
  return fuse_get_context()->private_data;
}

int GetAttributes(const char* path, struct stat* status, fuse_file_info* file) {
  if (file) return Result(::fstat(static_cast<int>(file->fh), status));
  Place place;
  if (int failed = Locate(path, place)) return failed;
  if (::fstatat(place.directory, place.name.c_str(), status, 0) != 0) return -errno;
  // What DOS does not see is not there: a device or pipe is never opened through the view.
  if (!S_ISREG(status->st_mode) && !S_ISDIR(status->st_mode)) return -ENOENT;
  return 0;
}

int ReadDirectory(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
                  fuse_readdir_flags) {
  Place place;
  if (int failed = Locate(path, place)) return failed;
  const int directory =
      ::openat(place.directory, place.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return -errno;
  std::vector<HostName> shown;
  const einricht::HostError failed = ViewDirectory(directory, shown);
  ::close(directory);
  if (failed) return -failed.number;
  fill(buffer, ".", nullptr, 0, fuse_fill_dir_flags{});
  fill(buffer, "..", nullptr, 0, fuse_fill_dir_flags{});
  for (const HostName& name : shown)
    fill(buffer, name.dos_name.c_str(), nullptr, 0, fuse_fill_dir_flags{});
  return 0;
}

int OpenAt(const char* path, int flags, mode_t mode, fuse_file_info* file) {
  Place place;
  const bool changing = (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) != 0;
  if (int failed = Locate(path, place, changing)) return failed;
  // Non-blocking: a pipe put in a file's place since the lookup does not hang the engine.
  const int fd =
      ::openat(place.directory, place.name.c_str(), flags | O_CLOEXEC | O_NONBLOCK, mode);
  if (fd < 0) return -errno;
  struct stat status;
  if (::fstat(fd, &status) != 0 || (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode))) {
    ::close(fd);
    return -ENOENT;
  }
  // Only the open was not to block; reads and writes of a file never do.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  file->fh = static_cast<std::uint64_t>(fd);
  return 0;
}

int Open(const char* path, fuse_file_info* file) {
  return OpenAt(path, file->flags & ~O_CREAT, 0, file);
}

int Create(const char* path, mode_t mode, fuse_file_info* file) {
  return OpenAt(path, file->flags | O_CREAT, mode, file);
}

int Read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* file) {
  const ssize_t got = ::pread(static_cast<int>(file->fh), buffer, size, offset);
  return got < 0 ? -errno : static_cast<int>(got);
}

int Write(const char*, const char* buffer, size_t size, off_t offset, fuse_file_info* file) {
  const ssize_t put = ::pwrite(static_cast<int>(file->fh), buffer, size, offset);
  return put < 0 ? -errno : static_cast<int>(put);
}

int Release(const char*, fuse_file_info* file) {
  ::close(static_cast<int>(file->fh));
  return 0;
}

int Synchronize(const char*, int, fuse_file_info* file) {
  return Result(::fsync(static_cast<int>(file->fh)));
}

int Truncate(const char* path, off_t size, fuse_file_info* file) {
  if (file) return Result(::ftruncate(static_cast<int>(file->fh), size));
  Place place;
  if (int failed = Locate(path, place, true)) return failed;
  const int fd = ::openat(place.directory, place.name.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -errno;
  const int outcome = Result(::ftruncate(fd, size));
  ::close(fd);
  return outcome;
}

int MakeDirectory(const char* path, mode_t mode) {
  Place place;
  if (int failed = Locate(path, place, true)) return failed;
  return Result(::mkdirat(place.directory, place.name.c_str(), mode));
}

int Unlink(const char* path) {
  Place place;
  if (int failed = Locate(path, place, true)) return failed;
  return Result(::unlinkat(place.directory, place.name.c_str(), 0));
}

int RemoveDirectory(const char* path) {
  Place place;
  if (int failed = Locate(path, place, true)) return failed;
  return Result(::unlinkat(place.directory, place.name.c_str(), AT_REMOVEDIR));
}

int Rename(const char* from, const char* to, unsigned int flags) {
  Place source;
  Place target;
  if (int failed = Locate(from, source, true)) return failed;
  if (int failed = Locate(to, target, true)) return failed;
  return Result(static_cast<int>(::syscall(SYS_renameat2, source.directory, source.name.c_str(),
                                           target.directory, target.name.c_str(), flags)));
}

int ChangeMode(const char* path, mode_t mode, fuse_file_info* file) {
  if (file) return Result(::fchmod(static_cast<int>(file->fh), mode));
  Place place;
  if (int failed = Locate(path, place, true)) return failed;
  return Result(::fchmodat(place.directory, place.name.c_str(), mode, 0));
}

int SetTimes(const char* path, const timespec times[2], fuse_file_info* file) {
  if (file) return Result(::futimens(static_cast<int>(file->fh), times));
  Place place;
  if (int failed = Locate(path, place, true)) return failed;
  return Result(::utimensat(place.directory, place.name.c_str(), times, 0));
}

int FileSystemStatus(const char*, struct statvfs* status) {
  return Result(::fstatvfs(Root(), status));
}

int Access(const char* path, int mode) {
  Place place;
  if (int failed = Locate(path, place)) return failed;
  return Result(::faccessat(place.directory, place.name.c_str(), mode, 0));
}

fuse_operations Operations() {
  fuse_operations operations{};
  operations.init = Init;
  operations.getattr = GetAttributes;
  operations.readdir = ReadDirectory;
  operations.open = Open;
  operations.create = Create;
  operations.read = Read;
  operations.write = Write;
  operations.release = Release;
  operations.fsync = Synchronize;
  operations.truncate = Truncate;
  operations.mkdir = MakeDirectory;
  operations.unlink = Unlink;
  operations.rmdir = RemoveDirectory;
  operations.rename = Rename;
  operations.chmod = ChangeMode;
  operations.utimens = SetTimes;
  operations.statfs = FileSystemStatus;
  operations.access = Access;
  return operations;
}

// The engine gets none of the capabilities the views needed: cleared here, and not regained at
// its exec (the sandbox forbids new privileges).
bool DropCapabilities() {
  ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  return ::syscall(SYS_capset, &header, data) == 0;
}

void Complain(const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", kProgramName, what.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  int separator = 1;
  while (separator < argc && std::strcmp(argv[separator], "--") != 0) ++separator;
  if (separator + 1 >= argc) {
    Complain("usage: einricht-dos-view DIRECTORY... -- PROGRAM [ARGUMENT...]");
    return kCannotServe;
  }
  const fuse_operations operations = Operations();
  std::vector<View> views(static_cast<std::size_t>(separator - 1));
  std::vector<std::thread> servers;
  for (int i = 1; i < separator; ++i) {
    View& view = views[static_cast<std::size_t>(i - 1)];
    view.root = ::open(argv[i], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (view.root < 0) {
      Complain(std::string("cannot open ") + argv[i] + ": " + std::strerror(errno));
      return kCannotServe;
    }
    char* fuse_argv[] = {argv[0], nullptr};
    fuse_args arguments = FUSE_ARGS_INIT(1, fuse_argv);
    fuse* session = fuse_new(&arguments, &operations, sizeof operations, &view);
    if (session == nullptr || fuse_mount(session, argv[i]) != 0) {
      Complain(std::string("cannot lay the name view over ") + argv[i]);
      return kCannotServe;
    }
    // One request at a time is all a single engine asks.
    servers.emplace_back([session] { fuse_loop(session); });
  }
  const pid_t engine = ::fork();
  if (engine < 0) {
    Complain(std::string("cannot start the engine: ") + std::strerror(errno));
    return kCannotServe;
  }
  if (engine == 0) {
    if (!DropCapabilities()) {
      Complain(std::string("cannot drop the capabilities: ") + std::strerror(errno));
      _exit(kCannotServe);
    }
    ::execv(argv[separator + 1], argv + separator + 1);
    Complain(std::string("cannot start ") + argv[separator + 1] + ": " + std::strerror(errno));
    _exit(kCannotServe);
  }
  int status = 0;
  while (::waitpid(engine, &status, 0) < 0 && errno == EINTR) {
  }
  // The views end with the sandbox's mount namespace; the server threads with the process.
  std::fflush(nullptr);
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

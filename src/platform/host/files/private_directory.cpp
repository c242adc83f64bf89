// Private directories of DOS runs: made locked, removed through their descriptors, swept.
#include "platform/host/files/private_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/ending/ending_registry.h"

namespace einricht {
namespace {

constexpr char kPrefix[] = "einricht-dos-";
constexpr char kPattern[] = "einricht-dos-XXXXXX";
// Deeper than a DOS path can go (64 characters), so what a DOS program made is all reached.
constexpr int kDeepest = 40;

// The run in progress, for the handlers: its base directory, its name there and its descriptor.
// Filled before it is marked used.
int live_base = -1;
char live_name[sizeof kPattern];
int live_fd = -1;
volatile sig_atomic_t live_used = 0;

struct LinuxDirent64 {
  ino64_t inode;
  off64_t offset;
  unsigned short length;
  unsigned char type;
  char name[];
};

// Empties the directory open as `directory`, never following a link; async-signal-safe.
void EmptyDirectory(int directory, int depth) {
  char buffer[1024];
  bool removed = true;
  // Entries go while the directory is read: read it again from the start until a pass removes
  // nothing.
  while (removed) {
    removed = false;
    ::lseek(directory, 0, SEEK_SET);
    for (;;) {
      const long got = ::syscall(SYS_getdents64, directory, buffer, sizeof buffer);
      if (got <= 0) break;
      for (long at = 0; at < got;) {
        const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer + at);
        at += entry->length;
        const char* name = entry->name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        if (::unlinkat(directory, name, 0) == 0) {
          removed = true;
          continue;
        }
        if (errno != EISDIR || depth >= kDeepest) continue;
        const int inner =
            ::openat(directory, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (inner < 0) continue;
        EmptyDirectory(inner, depth + 1);
        ::close(inner);
        if (::unlinkat(directory, name, AT_REMOVEDIR) == 0) removed = true;
      }
    }
  }
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `name` in `base` is still the directory open as `fd`.
bool StillNamed(int base, const char* name, int fd) {
  struct stat named;
  struct stat open;
  return ::fstatat(base, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &open) == 0 &&
         SameFile(named, open);
}

bool IsPrivateName(const char* name) {
  return std::strlen(name) == sizeof kPattern - 1 &&
         std::strncmp(name, kPrefix, sizeof kPrefix - 1) == 0;
}

// Removes the private directory of the run in progress with all in it; async-signal-safe, for
// the ending registry.
void RemovePrivateDirectoryNow() {
  if (!live_used) return;
  const int saved_errno = errno;
  EmptyDirectory(live_fd, 0);
  ::unlinkat(live_base, live_name, AT_REMOVEDIR);
  ::close(live_fd);
  ::close(live_base);
  live_used = 0;
  errno = saved_errno;
}

}  // namespace

Result<std::filesystem::path> PrivateDirectoryBase() {
  const char* base = std::getenv("TMPDIR");
  if (base == nullptr || *base == '\0') return std::filesystem::path("/tmp");
  if (*base != '/') return Failed(std::string("TMPDIR (") + base + ") is no absolute path");
  return std::filesystem::path(base);
}

std::size_t PrivateDirectoryLength(const std::filesystem::path& base) {
  return base.native().size() + 1 + std::strlen(kPattern);
}

Result<std::unique_ptr<PrivateDirectory>> PrivateDirectory::Make() {
  RegisterEndingCleanup(EndingStage::kFiles, RemovePrivateDirectoryNow);
  const Result<std::filesystem::path> base_found = PrivateDirectoryBase();
  if (!base_found) return Failed(base_found.reason());
  const std::filesystem::path& base_path = *base_found;
  const int base = ::open(base_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (base < 0) {
    return Failed("no directory " + base_path.string() + " for the DOS engine's private directory");
  }
  for (;;) {
    std::string path = (base_path / kPattern).string();
    EndingSignalsBlocked blocked;
    if (::mkdtemp(path.data()) == nullptr) {
      const std::string why = std::strerror(errno);
      ::close(base);
      return Failed("cannot make the DOS engine's private directory in " + base_path.string() +
                    ": " + why);
    }
    const std::string name = std::filesystem::path(path).filename().string();
    const int fd = ::openat(base, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    ::flock(fd, LOCK_EX);
    // A sweep of another run may have taken it before it was locked: then another one.
    if (!StillNamed(base, name.c_str(), fd)) {
      ::close(fd);
      continue;
    }
    std::memcpy(live_name, name.c_str(), name.size() + 1);
    live_base = base;
    live_fd = fd;
    live_used = 1;
    return std::unique_ptr<PrivateDirectory>(new PrivateDirectory(path, fd));
  }
}

PrivateDirectory::~PrivateDirectory() {
  if (path_.empty()) return;
  EndingSignalsBlocked blocked;
  RemovePrivateDirectoryNow();
}

void SweepEndedPrivateDirectories() {
  const Result<std::filesystem::path> base_found = PrivateDirectoryBase();
  if (!base_found) return;
  const std::filesystem::path& base_path = *base_found;
  const int base = ::open(base_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (base < 0) return;
  DIR* listing = ::fdopendir(::dup(base));
  if (listing == nullptr) {
    ::close(base);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing)) {
    if (IsPrivateName(entry->d_name)) names.push_back(entry->d_name);
  }
  ::closedir(listing);
  for (const std::string& name : names) {
    const int fd = ::openat(base, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat status;
    // Another user's is theirs; a locked one belongs to a run in progress.
    if (::fstat(fd, &status) == 0 && status.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && StillNamed(base, name.c_str(), fd)) {
      EmptyDirectory(fd, 0);
      ::unlinkat(base, name.c_str(), AT_REMOVEDIR);
    }
    ::close(fd);
  }
  ::close(base);
}

}  // namespace einricht

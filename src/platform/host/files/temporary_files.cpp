// Files written aside: unnamed where possible, else named, registered and locked.
#include "platform/host/files/temporary_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/ending/ending_registry.h"
#include "platform/host/files/host_errors.h"
#include "platform/host/files/listing.h"

namespace einricht {
namespace {

// Plain data a signal handler may read: a slot is filled before it is marked used.
constexpr int kSlots = 16;  // open files written aside at one time; the program holds one
constexpr std::size_t kNameBytes = 32;
struct Slot {
  int directory;
  char name[kNameBytes];
};
Slot slots[kSlots];
volatile sig_atomic_t used[kSlots];

constexpr std::size_t kRandomLetters = 6;

// Removes every named temporary file of this run; async-signal-safe, for the ending registry.
void RemoveNamedTemporariesNow() {
  const int saved_errno = errno;
  for (int slot = 0; slot < kSlots; ++slot)
    if (used[slot]) unlinkat(slots[slot].directory, slots[slot].name, 0);
  errno = saved_errno;
}

// Before a file is named: however the program ends, the name goes.
void RemovedAtTheEnd() {
  RegisterEndingCleanup(EndingStage::kFiles, RemoveNamedTemporariesNow);
}

// With the ending signals blocked, so a file is never named without being registered.
void Register(int directory, const std::string& name) {
  if (name.size() >= kNameBytes) return;
  for (int slot = 0; slot < kSlots; ++slot) {
    if (used[slot]) continue;
    slots[slot].directory = directory;
    std::memcpy(slots[slot].name, name.c_str(), name.size() + 1);
    used[slot] = 1;
    return;
  }
}

void Forget(int directory, const std::string& name) {
  for (int slot = 0; slot < kSlots; ++slot) {
    if (used[slot] && slots[slot].directory == directory && name == slots[slot].name) {
      used[slot] = 0;
    }
  }
}

std::string FreshName() {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[kRandomLetters];
  if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    for (std::size_t i = 0; i < sizeof random; ++i) random[i] = static_cast<unsigned char>(rand());
  }
  std::string name = kTemporaryPrefix;
  for (unsigned char byte : random) name += kLetters[byte % (sizeof kLetters - 1)];
  return name;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True while `name` in `directory` is still the file open as `fd`.
bool StillNamed(int directory, const std::string& name, int fd) {
  struct stat named;
  struct stat open;
  return ::fstatat(directory, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         ::fstat(fd, &open) == 0 && SameFile(named, open);
}

// Links an unnamed file into `directory`.
HostError LinkUnnamed(int fd, int directory, const std::string& name) {
  if (::linkat(fd, "", directory, name.c_str(), AT_EMPTY_PATH) == 0) return {};
  const HostError error = LastHostError();
  if (error.number != ENOENT && error.number != EPERM && error.number != EINVAL) return error;
  // Without the capability AT_EMPTY_PATH needs, the descriptor's name in /proc does the same.
  char own[40];
  std::snprintf(own, sizeof own, "/proc/self/fd/%d", fd);
  if (::linkat(AT_FDCWD, own, directory, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return {};
  return LastHostError();
}

// Names the unnamed file `fd` under a fresh temporary name, registered.
HostError NameUnnamed(int fd, int directory, std::string& name) {
  RemovedAtTheEnd();
  ::flock(fd, LOCK_EX);  // a sweep of another run leaves a locked name alone
  for (;;) {
    EndingSignalsBlocked blocked;
    name = FreshName();
    const HostError error = LinkUnnamed(fd, directory, name);
    if (error.number == EEXIST) continue;
    if (error) {
      name.clear();
      return error;
    }
    Register(directory, name);
    return {};
  }
}

}  // namespace

HostError CreateTemporaryFile(int directory, mode_t mode, bool allow_unnamed, int& fd,
                              std::string& name) {
  name.clear();
  if (allow_unnamed) {
    fd = ::openat(directory, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    // Locked only if it is ever named (NameUnnamed): until then no sweep can see it.
    if (fd >= 0) return {};
    const HostError error = LastHostError();
    if (error.number != EOPNOTSUPP && error.number != EISDIR && error.number != EINVAL) {
      return error;
    }
  }
  RemovedAtTheEnd();
  for (;;) {
    EndingSignalsBlocked blocked;
    std::string candidate = FreshName();
    fd = ::openat(directory, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return LastHostError();
    }
    ::flock(fd, LOCK_EX);
    // A sweep of another run may have taken it before it was locked: then another name.
    if (!StillNamed(directory, candidate, fd)) {
      ::close(fd);
      continue;
    }
    name = std::move(candidate);
    Register(directory, name);
    return {};
  }
}

HostError PutTemporaryInPlace(int directory, int fd, const std::string& given_name,
                              const std::string& target, bool target_existed) {
  std::string name = given_name;
  if (name.empty()) {
    if (!target_existed) {
      HostError error = LinkUnnamed(fd, directory, target);
      if (!error) {
        if (::close(fd) == 0) return {};
        error = LastHostError();
        ::unlinkat(directory, target.c_str(), 0);
        return error;
      }
      if (error.number != EEXIST) {
        ::close(fd);
        return error;
      }
    }
    if (HostError error = NameUnnamed(fd, directory, name)) {
      ::close(fd);
      return error;
    }
  }
  HostError error = ::close(fd) == 0 ? HostError{} : LastHostError();
  if (!error && ::renameat(directory, name.c_str(), directory, target.c_str()) != 0) {
    error = LastHostError();
  }
  if (error) {
    DropTemporaryFile(directory, name);
    return error;
  }
  EndingSignalsBlocked blocked;
  Forget(directory, name);  // only now: a signal before this still removes it
  return {};
}

void DropTemporaryFile(int directory, const std::string& name) {
  if (name.empty()) return;
  EndingSignalsBlocked blocked;
  ::unlinkat(directory, name.c_str(), 0);
  Forget(directory, name);
}

bool IsTemporaryFileName(std::string_view name) {
  const std::size_t prefix = std::strlen(kTemporaryPrefix);
  return name.size() == prefix + kRandomLetters && name.substr(0, prefix) == kTemporaryPrefix;
}

void SweepStaleTemporaryFiles(int directory) {
  std::vector<std::string> names;
  if (ReadAllHostNames(directory, names)) return;
  std::erase_if(names, [](const std::string& name) { return !IsTemporaryFileName(name); });
  SweepStaleTemporaryFiles(directory, names);
}

void SweepStaleTemporaryFiles(int directory, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (!IsTemporaryFileName(name)) continue;
    int fd = ::openat(directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat status;
    // Locked: a live run's file, being written.
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && StillNamed(directory, name, fd)) {
      ::unlinkat(directory, name.c_str(), 0);
    }
    ::close(fd);
  }
}

}  // namespace einricht

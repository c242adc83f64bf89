// Descriptors of host directories, and resolution beneath a drive's root.
#include "platform/host/files/descriptors.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <vector>

#include "platform/dos_codes.h"
#include "platform/host/files/host_errors.h"
#include "platform/host/files/listing.h"

namespace einricht {
namespace {

// Opens paths beneath a drive's root descriptor, and keeps each one from leading outside it.
// OpenBeneath asks the kernel to confine the path and falls back on WalkBeneath where the system
// call is missing. OpenLinkTarget turns an absolute link target into a path relative to the
// canonical root, then goes through OpenBeneath as well. What gets opened is owned by a
// Descriptor, which closes it.
constexpr int kMostLinks = 40;  // as the kernel allows

// Set at the first ENOSYS and never cleared, so later calls go straight to the walk. Relaxed order
// suffices: a thread that still reads false only makes one more failing call.
std::atomic<bool> kernel_lacks_openat2{false};

// Empty parts are dropped: "a//b/" gives "a" and "b", and "" gives no parts at all.
std::deque<std::string> SplitRelative(const std::string& relative) {
  std::deque<std::string> parts;
  std::size_t begin = 0;
  while (begin <= relative.size()) {
    std::size_t end = relative.find('/', begin);
    if (end == std::string::npos) end = relative.size();
    if (end > begin) parts.push_back(relative.substr(begin, end - begin));
    begin = end + 1;
  }
  return parts;
}

// The O_NOFOLLOW walk: each component opened without following it; a link's target text takes
// its place, as long as it climbs no higher than `root`.
HostError WalkBeneath(int root, const std::string& relative, int flags, Descriptor& opened) {
  std::vector<Descriptor> below;  // the directories entered; the last is where the walk is
  auto here = [&] { return below.empty() ? root : below.back().Get(); };
  std::deque<std::string> pending = SplitRelative(relative);
  int links = 0;
  while (!pending.empty()) {
    std::string part = std::move(pending.front());
    pending.pop_front();
    if (part == ".") continue;
    if (part == "..") {
      // Going up pops the walk's own stack instead of opening "..", so a directory moved elsewhere
      // meanwhile cannot lead above the root.
      if (below.empty()) return HostError{EXDEV};
      below.pop_back();
      continue;
    }
    // O_PATH with O_NOFOLLOW yields the link itself, not its target, and opens no file's contents
    // before its type is known.
    int fd = ::openat(here(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return LastHostError();
    Descriptor step(fd);
    struct stat status;
    if (::fstat(fd, &status) != 0) return LastHostError();
    if (S_ISLNK(status.st_mode)) {
      // Counted over the whole walk, so links that point at each other end with ELOOP at the 41st.
      if (++links > kMostLinks) return HostError{ELOOP};
      char target[PATH_MAX];
      // The empty name reads the link that `fd` holds, the same object fstat judged, even if the
      // name was replaced since.
      ssize_t length = ::readlinkat(fd, "", target, sizeof target - 1);
      if (length < 0) return LastHostError();
      if (length == 0 || target[0] == '/') return HostError{EXDEV};
      std::deque<std::string> expanded = SplitRelative(std::string(target, length));
      // The link is not entered, so its target resolves from the directory holding it. For "a/l/c"
      // with l pointing to "../b", the walk stands in a with "..", "b", "c" pending and ends at
      // "b/c".
      pending.insert(pending.begin(), expanded.begin(), expanded.end());
      continue;
    }
    if (pending.empty()) {
      // The last component: opened for real, still without following, so a link put in its
      // place since the look above fails rather than leads out.
      int last = ::openat(here(), part.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
      if (last < 0) return LastHostError();
      opened = Descriptor(last);
      return {};
    }
    if (!S_ISDIR(status.st_mode)) return HostError{ENOTDIR};
    below.push_back(std::move(step));
  }
  // Reached when the path is empty or ends in "." or "..". The directory is opened anew because
  // those entered are held with O_PATH, not with the caller's flags.
  int fd = ::openat(here(), ".", flags | O_CLOEXEC);
  if (fd < 0) return LastHostError();
  opened = Descriptor(fd);
  return {};
}

HostError KernelBeneath(int root, const std::string& relative, int flags, Descriptor& opened) {
  // Zeroed because openat2 refuses a nonzero mode when nothing is to be created.
  struct open_how how {};
  how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  const char* path = relative.empty() ? "." : relative.c_str();
  long fd;
  // The kernel answers EAGAIN when a concurrent rename keeps it from proving that ".." stayed
  // beneath the root; the call is then repeated.
  do {
    fd = ::syscall(SYS_openat2, root, path, &how, sizeof how);
  } while (fd < 0 && errno == EAGAIN);
  if (fd < 0) return LastHostError();
  opened = Descriptor(static_cast<int>(fd));
  return {};
}

}  // namespace

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    // The source is left at -1, so the descriptor is closed only once.
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Descriptor::~Descriptor() {
  if (fd_ >= 0) ::close(fd_);
}

const std::filesystem::path& DriveRoot::Canonical() const {
  if (!canonical_) {
    char resolved[PATH_MAX];
    // A failure is stored as an empty path too, so realpath runs once per DriveRoot.
    canonical_ = ::realpath(mapped_.c_str(), resolved) ? std::filesystem::path(resolved)
                                                       : std::filesystem::path();
  }
  return *canonical_;
}

bool WriteWhole(int fd, std::string_view bytes, std::optional<off_t> at) {
  while (!bytes.empty()) {
    const ssize_t wrote = at ? ::pwrite(fd, bytes.data(), bytes.size(), *at)
                             : ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
    // `at` is advanced by hand because pwrite leaves the file position alone: after 1000 of 4096
    // bytes at offset 100, the remaining 3096 go to 1100.
    if (at) *at += wrote;
  }
  return true;
}

int OpenDriveRoot(const std::filesystem::path& mapped, std::shared_ptr<const DriveRoot>& root) {
  int fd = ::open(mapped.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return DosCodeFromErrno(LastHostError(), HostOperation::kOpenDriveRoot);
  root = std::make_shared<const DriveRoot>(mapped, Descriptor(fd));
  return 0;
}

std::filesystem::path ResolvedDirectory::HostPath() const {
  const std::filesystem::path& base =
      root->Canonical().empty() ? root->Mapped() : root->Canonical();
  return relative.empty() ? base : base / relative;
}

std::string JoinRelative(const std::string& directory, const std::string& name) {
  return directory.empty() ? name : directory + "/" + name;
}

HostError OpenBeneath(int root, const std::string& relative, int flags, Descriptor& opened,
                      BeneathMethod method) {
  if (method == BeneathMethod::kBest && !kernel_lacks_openat2.load(std::memory_order_relaxed)) {
    HostError error = KernelBeneath(root, relative, flags, opened);
    // Only a missing system call leads to the walk; EXDEV and other errors are final.
    if (error.number != ENOSYS) return error;
    kernel_lacks_openat2.store(true, std::memory_order_relaxed);
  }
  return WalkBeneath(root, relative, flags, opened);
}

HostError OpenLinkTarget(const ResolvedDirectory& directory, const std::string& name, int flags,
                         Descriptor& opened, std::string* relative) {
  char target[PATH_MAX];
  ssize_t length = ::readlinkat(directory.Fd(), name.c_str(), target, sizeof target - 1);
  if (length < 0) return LastHostError();
  if (length == 0) return HostError{ENOENT};
  target[length] = '\0';
  // For a relative target the way is the link's own path, which OpenBeneath follows again under
  // confinement.
  std::string way = JoinRelative(directory.relative, name);
  if (target[0] == '/') {
    // Only the text decides where to look; the open below keeps it inside whatever it says.
    const std::filesystem::path& root = directory.root->Canonical();
    char resolved[PATH_MAX];
    if (root.empty() || ::realpath(target, resolved) == nullptr) return HostError{ENOENT};
    std::filesystem::path canonical(resolved);
    if (!LiesInside(canonical, root)) return HostError{EXDEV};
    way = canonical.lexically_relative(root).string();
    // A link to the root itself gives ".", while the root is written as "" elsewhere. With root
    // /srv/c, a target /srv/c/docs gives "docs".
    if (way == ".") way.clear();
  }
  HostError error = OpenBeneath(directory.root->Fd(), way, flags, opened);
  if (!error && relative) *relative = std::move(way);
  return error;
}

}  // namespace einricht

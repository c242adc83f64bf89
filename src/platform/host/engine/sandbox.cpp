// The DOS engine's sandbox as a bubblewrap command line.
#include "platform/host/engine/sandbox.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>

#include "platform/host/processes/child_process.h"

namespace einricht {
namespace {

constexpr char kSandboxProgram[] = "bwrap";
// What a DOS program may fill of the sandbox's own memory: /tmp and /dev/shm each.
constexpr char kTmpfsBytes[] = "67108864";  // 64 MiB
// Root's engine gets a uid and gid of its own from here: above every range a system hands out
// to its users and services, below the ids the kernel keeps for itself.
constexpr uid_t kFirstEngineId = 0x50000000;
constexpr uid_t kEngineIds = 0x20000000;

// What a dynamically linked program needs of the system: its loader, libraries, the loader's
// cache, and the local time. Links (the merged /usr's /bin, /lib) are made again as links.
constexpr const char* kSystemPaths[] = {
    "/usr",
    "/bin",
    "/sbin",
    "/lib",
    "/lib32",
    "/lib64",
    "/libx32",
    "/etc/ld.so.cache",
    "/etc/ld.so.conf",
    "/etc/ld.so.conf.d",
    "/etc/localtime",
};

void AddSystemPaths(std::vector<std::string>& arguments) {
  for (const char* path : kSystemPaths) {
    struct stat status;
    if (::lstat(path, &status) != 0) continue;
    if (S_ISLNK(status.st_mode)) {
      std::error_code error;
      const std::filesystem::path target = std::filesystem::read_symlink(path, error);
      if (error) continue;
      arguments.insert(arguments.end(), {"--symlink", target.string(), path});
    } else {
      arguments.insert(arguments.end(), {"--ro-bind", path, path});
    }
  }
}

std::string Why(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

// A namespace's uid or gid map: the kernel takes it in one write only, never in pieces.
bool WriteMap(const std::string& path, const std::string& text) {
  Descriptor file(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
  return file && ::write(file.Get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// The holder of a fresh user namespace: it waits until its namespace has been mapped and opened
// (the pipe's other end closes). Raw system calls only: its process is a clone of ours.
int HoldNamespace(void* pipe_ends) {
  const int* ready = static_cast<const int*>(pipe_ends);
  char byte = 0;
  ::syscall(SYS_close, ready[1]);
  while (::syscall(SYS_read, ready[0], &byte, 1) < 0 && errno == EINTR) {
  }
  return 0;
}

// A user namespace in which `owner` (and its group) is the engine's uid (and gid) outside.
Result<Descriptor> OwnerMapping(const EngineIdentity& identity) {
  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) return Failed(Why("no pipe"));
  std::string error;
  // Made in its namespace as it starts: unshare would need a process of one thread, which a
  // fork is not where a runtime starts threads of its own in it (ThreadSanitizer does).
  alignas(16) static char stack[64 * 1024];
  const pid_t holder = ::clone(HoldNamespace, stack + sizeof stack, CLONE_NEWUSER | SIGCHLD, ready);
  ::close(ready[0]);
  Descriptor mapping;
  if (holder < 0) {
    error = Why("cannot fork");
  } else {
    const std::string process = "/proc/" + std::to_string(holder) + "/";
    // Its namespace is its own once the link no longer names ours.
    struct stat ours {};
    struct stat its {};
    ::stat("/proc/self/ns/user", &ours);
    for (int tries = 0; tries < 1000; ++tries) {
      if (::stat((process + "ns/user").c_str(), &its) != 0 || its.st_ino != ours.st_ino) break;
      ::usleep(1000);
    }
    const std::string owner = std::to_string(::geteuid());
    const std::string group = std::to_string(::getegid());
    if (its.st_ino == ours.st_ino ||
        !WriteMap(process + "uid_map", owner + " " + std::to_string(identity.uid) + " 1\n") ||
        !WriteMap(process + "gid_map", group + " " + std::to_string(identity.gid) + " 1\n")) {
      error = Why("cannot map the engine's user namespace");
    } else {
      mapping = Descriptor(::open((process + "ns/user").c_str(), O_RDONLY | O_CLOEXEC));
      if (!mapping) error = Why("cannot hold the engine's user namespace");
    }
    ::close(ready[1]);
    ::kill(holder, SIGKILL);
    while (::waitpid(holder, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  if (holder < 0) ::close(ready[1]);
  if (!error.empty()) return Failed(error);
  return mapping;
}

}  // namespace

Result<EngineIdentity> MakeEngineIdentity() {
  EngineIdentity identity;
  if (::geteuid() != 0) return identity;
  std::uint32_t random = 0;
  if (::getrandom(&random, sizeof random, 0) != sizeof random) {
    return Failed(Why("no random number for the DOS engine's own user"));
  }
  identity.own = true;
  identity.uid = kFirstEngineId + random % kEngineIds;
  identity.gid = identity.uid;
  Result<Descriptor> mapping = OwnerMapping(identity);
  if (!mapping) {
    return Failed("the DOS engine cannot be given a user of its own (" + mapping.reason() + ")");
  }
  identity.owner_map = std::move(*mapping);
  return identity;
}

Result<Descriptor> DetachedCopy(int fd) {
  const int tree = static_cast<int>(
      ::syscall(SYS_open_tree, fd, "", OPEN_TREE_CLONE | OPEN_TREE_CLOEXEC | AT_EMPTY_PATH));
  if (tree < 0) return Failed(Why("no copy of its mount"));
  return Descriptor(tree);
}

Result<Descriptor> OwnersView(int directory, const EngineIdentity& identity) {
  Result<Descriptor> tree = DetachedCopy(directory);
  if (!tree) return tree;
  mount_attr attributes{};
  attributes.attr_set = MOUNT_ATTR_IDMAP;
  attributes.userns_fd = static_cast<std::uint64_t>(identity.owner_map.Get());
  if (::syscall(SYS_mount_setattr, tree->Get(), "", AT_EMPTY_PATH, &attributes,
                sizeof attributes) != 0) {
    return Failed(Why("its file system gives no idmapped mount"));
  }
  return tree;
}

bool SandboxShowsSystemPath(const std::filesystem::path& path) {
  for (const char* system : kSystemPaths) {
    const std::filesystem::path base(system);
    auto [end, unused] = std::mismatch(base.begin(), base.end(), path.begin(), path.end());
    if (end == base.end()) return true;
  }
  return false;
}

Result<SandboxCommand> MakeSandboxCommand(const std::vector<SandboxBind>& binds,
                                          const std::filesystem::path& working_directory,
                                          const std::filesystem::path& program,
                                          const std::vector<std::string>& arguments,
                                          bool mounts_views) {
  SandboxCommand command;
  command.program = FindProgram(kSandboxProgram);
  if (command.program.empty()) {
    return Failed(std::string("no sandbox for the DOS engine: ") + kSandboxProgram +
                  " (Debian bubblewrap) is not installed");
  }
  std::vector<std::string>& out = command.arguments;
  out = {"--die-with-parent", "--new-session", "--unshare-pid",
         "--unshare-net",     "--unshare-ipc", "--unshare-uts"};
  if (mounts_views) {
    // Root of a user namespace of its own, so the mount is allowed to a user too and its
    // capability reaches nothing of the host.
    out.insert(out.end(), {"--unshare-user", "--uid", "0", "--gid", "0", "--cap-drop", "ALL",
                           "--cap-add", "CAP_SYS_ADMIN"});
  } else {
    out.insert(out.end(), {"--cap-drop", "ALL"});
  }
  AddSystemPaths(out);
  // Nothing of the kernel's settings to be changed from inside; what a program can fill in
  // memory is bounded.
  out.insert(out.end(),
             {"--proc", "/proc", "--ro-bind", "/proc/sys", "/proc/sys", "--dev", "/dev", "--size",
              kTmpfsBytes, "--tmpfs", "/dev/shm", "--size", kTmpfsBytes, "--tmpfs", "/tmp"});
  // A directory before what lies in it, so the deeper bind is not hidden by the shallower.
  std::vector<const SandboxBind*> ordered;
  for (const SandboxBind& bind : binds) ordered.push_back(&bind);
  std::stable_sort(ordered.begin(), ordered.end(), [](const SandboxBind* a, const SandboxBind* b) {
    return a->inside.native().size() < b->inside.native().size();
  });
  for (const SandboxBind* bind : ordered) {
    const bool by_fd = bind->fd >= 0;
    std::string option;
    switch (bind->kind) {
      case SandboxBind::Kind::kWritable:
        option = by_fd ? "--bind-fd" : "--bind";
        break;
      case SandboxBind::Kind::kReadOnly:
        option = by_fd ? "--ro-bind-fd" : "--ro-bind";
        break;
      case SandboxBind::Kind::kDevice:
        option = "--dev-bind";
        break;
    }
    if (by_fd && bind->kind != SandboxBind::Kind::kDevice) {
      command.inherited_fds.push_back(bind->fd);
      if (!bind->placed.empty()) command.placed_mounts.emplace_back(bind->fd, bind->placed);
      out.insert(out.end(), {option, std::to_string(bind->fd), bind->inside.string()});
    } else {
      out.insert(out.end(), {option, bind->host.string(), bind->inside.string()});
    }
  }
  // The devices are in place: nothing more is made there.
  out.insert(out.end(), {"--remount-ro", "/dev", "--chdir", working_directory.string(), "--",
                         program.string()});
  out.insert(out.end(), arguments.begin(), arguments.end());
  return command;
}

std::string SandboxFailure(const std::string& printed) {
  const std::string prefixes[] = {std::string(kSandboxProgram) + ": ", "einricht-dos-view: "};
  std::istringstream lines(printed);
  std::string line;
  while (std::getline(lines, line)) {
    for (const std::string& prefix : prefixes) {
      if (line.rfind(prefix, 0) == 0) return line;
    }
  }
  return {};
}

}  // namespace einricht

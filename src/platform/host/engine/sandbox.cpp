// The DOS engine's sandbox as a bubblewrap command line.
#include "platform/host/engine/sandbox.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "platform/host/processes/child_process.h"

namespace einricht {
namespace {

constexpr char kSandboxProgram[] = "bwrap";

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

}  // namespace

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
  out.insert(out.end(), {"--proc", "/proc", "--dev", "/dev", "--tmpfs", "/tmp"});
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
      out.insert(out.end(), {option, std::to_string(bind->fd), bind->inside.string()});
    } else {
      out.insert(out.end(), {option, bind->host.string(), bind->inside.string()});
    }
  }
  out.insert(out.end(), {"--chdir", working_directory.string(), "--", program.string()});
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

// The sandbox the DOS engine runs in (bubblewrap): new mount, PID, network, IPC and UTS
// namespaces, a session of its own, killed when we die. Of the host's file system it sees only
// what a program needs to run, read-only, and what the run binds into it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/result.h"

namespace einricht {

// One thing of the host made visible in the sandbox at `inside`.
struct SandboxBind {
  enum class Kind {
    kWritable,  // a directory, writable
    kReadOnly,  // a file or directory, read-only
    kDevice,    // a device file (a terminal, say), usable as a device
  };
  Kind kind = Kind::kReadOnly;
  // The host's file: by descriptor where `fd` is one (what is bound is what the descriptor
  // holds, so a link put in place of its path since leads nowhere else), else by `host` path.
  int fd = -1;
  std::filesystem::path host;
  std::filesystem::path inside;
};

struct SandboxCommand {
  std::filesystem::path program;       // the sandbox's own program, absolute
  std::vector<std::string> arguments;  // to it; the command inside comes last
  std::vector<int> inherited_fds;      // descriptors the sandbox program must get open
};

// The command that runs `program` (absolute, as seen inside) with `arguments` in the sandbox,
// its working directory `working_directory` (inside). Fails when there is no sandbox program.
// `mounts_views`: the program lays FUSE views (it gets the one capability to mount, in a user
// namespace of its own, and must drop it before it runs anything else).
Result<SandboxCommand> MakeSandboxCommand(const std::vector<SandboxBind>& binds,
                                          const std::filesystem::path& working_directory,
                                          const std::filesystem::path& program,
                                          const std::vector<std::string>& arguments,
                                          bool mounts_views = false);

// Whether `path` (absolute, no links) lies in what the sandbox shows of the system anyway.
bool SandboxShowsSystemPath(const std::filesystem::path& path);

// The sandbox program's own complaint in what it printed (why the sandbox could not be made);
// empty when there is none.
std::string SandboxFailure(const std::string& printed);

}  // namespace einricht

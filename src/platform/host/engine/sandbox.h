// The sandbox the DOS engine runs in (bubblewrap): new mount, PID, network, IPC and UTS
// namespaces, a session of its own, killed when we die. Of the host's file system it sees only
// what a program needs to run, read-only, and what the run binds into it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/host/files/descriptors.h"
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
  // A detached mount (a copy of a mount, an owner's view) is laid out under the name `placed`
  // first, in the starting sandbox's own mount namespace, and bound from there.
  int fd = -1;
  std::filesystem::path host;
  std::filesystem::path inside;
  std::string placed = {};
};

struct SandboxCommand {
  std::filesystem::path program;       // the sandbox's own program, absolute
  std::vector<std::string> arguments;  // to it; the command inside comes last
  std::vector<int> inherited_fds;      // descriptors the sandbox program must get open
  // Detached mounts to lay out under their names before it starts (tree, name).
  std::vector<std::pair<int, std::string>> placed_mounts;
};

// Who the engine runs as. Started by a user, the user (the sandbox's namespaces make it no
// more). Started by root, an unprivileged uid and gid of its own, which owns nothing on the
// host: the directories it writes are bound as owner's views, where what root owns is its own
// and what it creates becomes root's.
struct EngineIdentity {
  bool own = false;  // an identity of its own (started by root)
  uid_t uid = 0;
  gid_t gid = 0;
  Descriptor owner_map;  // the user namespace of the owner's views: the owner is the engine
};
// Fails when root's engine cannot be given an identity of its own.
Result<EngineIdentity> MakeEngineIdentity();
// A detached mount of the directory open as `directory` in which what its owner (we) owns is
// the engine's, and what the engine creates becomes ours. Fails when the file system or kernel
// cannot make one.
Result<Descriptor> OwnersView(int directory, const EngineIdentity& identity);
// A detached copy of the mount of the file or directory open as `fd`.
Result<Descriptor> DetachedCopy(int fd);
// Where root's sandbox lays out what it binds, in its own mount namespace: a directory every
// user can reach, so the engine's own user reaches what it is given there and nothing above it.
inline constexpr char kSandboxPlaces[] = "/tmp";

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

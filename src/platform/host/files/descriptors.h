// Host directories held by their descriptors, and paths resolved beneath a drive's root so that
// no link leads out of it, whatever another process does to the tree meanwhile.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/host/files/host_errors.h"

namespace einricht {

// Owns one file descriptor.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor();

  int Get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

// Writes all of BYTES to FD, from offset AT when one is given (else at its position), through
// short writes and interruptions. False on an error (errno tells) or a write that stores nothing.
bool WriteWhole(int fd, std::string_view bytes, std::optional<off_t> at = std::nullopt);

// A drive's mapped directory, opened for one operation (or one search): a diskette changed
// between operations is seen, and nothing keeps its mount busy while the program waits.
class DriveRoot {
 public:
  DriveRoot(std::filesystem::path mapped, Descriptor descriptor)
      : mapped_(std::move(mapped)), descriptor_(std::move(descriptor)) {}

  int Fd() const { return descriptor_.Get(); }
  const std::filesystem::path& Mapped() const { return mapped_; }
  // The canonical host path, worked out when first asked (a link with an absolute target, the
  // start directory); empty when it cannot be.
  const std::filesystem::path& Canonical() const;

 private:
  std::filesystem::path mapped_;
  Descriptor descriptor_;
  mutable std::optional<std::filesystem::path> canonical_;
};

// 0, or 152 when the directory is gone or no directory, 4 when no descriptor is left.
int OpenDriveRoot(const std::filesystem::path& mapped, std::shared_ptr<const DriveRoot>& root);

// A directory resolved inside a drive, held open: every operation in it acts on its descriptor.
struct ResolvedDirectory {
  std::shared_ptr<const DriveRoot> root;
  Descriptor descriptor;         // empty: the root itself
  std::string relative;          // host path from the root, '/'-separated; "" at the root
  bool reached_by_link = false;  // its own name is a link (to a directory of the drive)

  int Fd() const { return descriptor ? descriptor.Get() : root->Fd(); }
  // Its host path, for a child's argv[0] and diagnostics only; never used to act on.
  std::filesystem::path HostPath() const;
};

enum class BeneathMethod {
  kBest,  // openat2 with RESOLVE_BENEATH where the kernel has it, else the walk
  kWalk,  // a walk of O_NOFOLLOW opens, expanding each link by hand
};

// Opens `relative` (host names joined by '/') beneath the directory `root`, following links as
// long as every step stays beneath it; `flags` as for openat, never O_PATH. Answers no error or
// the host error (EXDEV for a way out, ELOOP for too many links). Absolute links never resolve
// here.
HostError OpenBeneath(int root, const std::string& relative, int flags, Descriptor& opened,
                      BeneathMethod method = BeneathMethod::kBest);

// Opens what the link `name` in `directory` leads to, when that lies inside the drive; an
// absolute target is taken relative to the drive's canonical path. `relative`, when given, gets
// the host path by which later operations reach the target.
HostError OpenLinkTarget(const ResolvedDirectory& directory, const std::string& name, int flags,
                         Descriptor& opened, std::string* relative = nullptr);

// "a/b" from "a" and "b"; "b" from "" and "b".
std::string JoinRelative(const std::string& directory, const std::string& name);

}  // namespace einricht

// The private directory of one DOS run ($TMPDIR/einricht-dos-XXXXXX): locked while its run
// has it, and removed with everything in it however the run ends: at its end, through the ending
// registry however the program ends, and after a kill by the next run's sweep.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/result.h"

namespace einricht {

class PrivateDirectory {
 public:
  // Fails when it cannot be made.
  static Result<std::unique_ptr<PrivateDirectory>> Make();
  ~PrivateDirectory();
  PrivateDirectory(const PrivateDirectory&) = delete;
  PrivateDirectory& operator=(const PrivateDirectory&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  int Fd() const { return fd_; }

 private:
  PrivateDirectory(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}

  std::filesystem::path path_;
  int fd_ = -1;  // the directory, locked
};

// The directory private directories are made in: TMPDIR, else /tmp. Fails when TMPDIR is no
// absolute path.
Result<std::filesystem::path> PrivateDirectoryBase();

// The longest a private directory's path is, "/einricht-dos-XXXXXX" on its base.
std::size_t PrivateDirectoryLength(const std::filesystem::path& base);

// Removes the private directories of runs that have ended (a kill left them).
void SweepEndedPrivateDirectories();

}  // namespace einricht

// The private directory of one DOS run ($TMPDIR/einricht-dos-XXXXXX): locked while its run
// has it, and removed with everything in it however the run ends: at its end, through the ending
// registry however the program ends, and after a kill by the next run's sweep.
#pragma once

#include <filesystem>
#include <string>

namespace einricht {

class PrivateDirectory {
 public:
  // Path() is empty when it cannot be made; `error` says why.
  explicit PrivateDirectory(std::string& error);
  ~PrivateDirectory();
  PrivateDirectory(const PrivateDirectory&) = delete;
  PrivateDirectory& operator=(const PrivateDirectory&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  int Fd() const { return fd_; }

 private:
  std::filesystem::path path_;
  int fd_ = -1;  // the directory, locked
};

// The directory private directories are made in: TMPDIR, else /tmp. Empty with a reason when
// TMPDIR is no absolute path.
std::filesystem::path PrivateDirectoryBase(std::string& error);

// The longest a private directory's path is, "/einricht-dos-XXXXXX" on its base.
std::size_t PrivateDirectoryLength(const std::filesystem::path& base);

// Removes the private directories of runs that have ended (a kill left them).
void SweepEndedPrivateDirectories();

}  // namespace einricht

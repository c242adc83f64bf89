// Output files with every write and the close checked.
#include "platform/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace einricht {

Result<std::unique_ptr<OutputFile>> OutputFile::Open(const std::string& path) {
  if (path == "-") return std::unique_ptr<OutputFile>(new OutputFile(STDOUT_FILENO, false));
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return Failed(std::strerror(errno));
  return std::unique_ptr<OutputFile>(new OutputFile(fd, true));
}

OutputFile::~OutputFile() {
  (void)Close();  // an owner that wants to know closes it first
}

void OutputFile::Write(std::string_view bytes) {
  if (fd_ < 0 || failure_ != 0) return;
  while (!bytes.empty()) {
    ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A write that stores nothing without an error has no room left.
      failure_ = written < 0 ? errno : ENOSPC;
      return;
    }
    // A short write goes round again: of 10 bytes with 4 taken, the next call offers the last 6.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

Result<> OutputFile::Close() {
  if (fd_ >= 0 && owned_ && ::close(fd_) != 0 && failure_ == 0) failure_ = errno;
  fd_ = -1;
  if (failure_ == 0) return {};
  return Failed(std::strerror(failure_));
}

Result<> CloseOutputFile(std::unique_ptr<OutputFile>& file) {
  if (!file) return {};
  Result<> closed = file->Close();
  file.reset();
  return closed;
}

}  // namespace einricht

// Output files with every write and the close checked.
#include "platform/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace einricht {

std::unique_ptr<OutputFile> OutputFile::Open(const std::string& path, std::string& reason) {
  if (path == "-") return std::unique_ptr<OutputFile>(new OutputFile(STDOUT_FILENO, false));
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    reason = std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<OutputFile>(new OutputFile(fd, true));
}

OutputFile::~OutputFile() {
  std::string ignored;
  // A failure first met here reaches nobody, so an owner that must know calls Close() itself
  // beforehand.
  Close(ignored);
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

bool OutputFile::Close(std::string& reason) {
  // An earlier write error is kept over one from close. A second call finds `fd_` at -1, closes
  // nothing and gives the same answer.
  if (fd_ >= 0 && owned_ && ::close(fd_) != 0 && failure_ == 0) failure_ = errno;
  fd_ = -1;
  if (failure_ == 0) return true;
  reason = std::strerror(failure_);
  return false;
}

bool CloseOutputFile(std::unique_ptr<OutputFile>& file, std::string& reason) {
  if (!file) return true;
  bool complete = file->Close(reason);
  // The destructor's own Close() finds `fd_` at -1 here, so the descriptor is not closed twice.
  file.reset();
  return complete;
}

}  // namespace einricht

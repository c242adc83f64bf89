// Image files by descriptor, read within the size they had when opened.
#include "platform/host/images/image_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos_codes.h"

namespace einricht {

namespace {

// What a file that is no image is, in words that follow "... is".
std::string WhatItIs(const struct stat& status) {
  if (S_ISDIR(status.st_mode)) return "a directory now, no image";
  if (S_ISFIFO(status.st_mode)) return "a FIFO, no diskette image";
  if (S_ISSOCK(status.st_mode)) return "a socket, no diskette image";
  if (S_ISCHR(status.st_mode)) return "a character device, no diskette drive";
  if (S_ISBLK(status.st_mode)) return "a block device, which is read as a drive only when named so";
  // Whole megabytes, rounded down: 40,000,000 bytes are told as 38 MB.
  return "a file of " + std::to_string(status.st_size / (1024 * 1024)) +
         " MB, larger than the 32 MB of the largest image read";
}

}  // namespace

int OpenImageFile(const std::filesystem::path& file, Descriptor& fd, struct stat& status,
                  std::string* why) {
  // O_NOCTTY keeps a terminal at this path from becoming our controlling terminal.
  fd = Descriptor(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  // The status is asked of the descriptor, not the path, so the file checked here is the one read
  // later, even if the path is replaced in between.
  if (!fd || ::fstat(fd.Get(), &status) != 0) {
    if (why) *why = std::string("a file that cannot be opened (") + std::strerror(errno) + ")";
    return kDriveNotReady;
  }
  // Exactly 32 MB still passes. On a refusal `fd` stays open, so callers go by the code.
  if (!S_ISREG(status.st_mode) || status.st_size > kLargestImage) {
    if (why) *why = WhatItIs(status);
    return kDriveNotReady;
  }
  return 0;
}

int ReadImageBytes(int fd, off_t size, std::string& bytes) {
  bytes.assign(static_cast<std::size_t>(size), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    // Each read names its offset, so the descriptor's own position neither matters nor moves; a
    // short read continues at `got`.
    const ssize_t read =
        ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) return kReadFault;
    if (read == 0) break;  // it shrank meanwhile: what was there
    got += static_cast<std::size_t>(read);
  }
  // A file of 1,474,560 bytes cut to 1,000,000 meanwhile gives 1,000,000 bytes and still 0.
  bytes.resize(got);
  return 0;
}

}  // namespace einricht

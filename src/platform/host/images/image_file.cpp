// Image files by descriptor, read within the size they had when opened.
#include "platform/host/images/image_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_codes.h"

namespace einricht {

int OpenImageFile(const std::filesystem::path& file, Descriptor& fd, struct stat& status) {
  fd = Descriptor(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd || ::fstat(fd.Get(), &status) != 0) return kDriveNotReady;
  if (!S_ISREG(status.st_mode) || status.st_size > kLargestImage) return kDriveNotReady;
  return 0;
}

int ReadImageBytes(int fd, off_t size, std::string& bytes) {
  bytes.assign(static_cast<std::size_t>(size), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t read =
        ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) return kReadFault;
    if (read == 0) break;  // it shrank meanwhile: what was there
    got += static_cast<std::size_t>(read);
  }
  bytes.resize(got);
  return 0;
}

}  // namespace einricht

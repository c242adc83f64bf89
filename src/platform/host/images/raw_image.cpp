// Private copies of raw images: memory files, read by their descriptor's path.
#include "platform/host/images/raw_image.h"

#include <sys/mman.h>
#include <unistd.h>

namespace einricht {

Descriptor PrivateCopy(const std::string& bytes) {
  Descriptor copy(::memfd_create("einricht-diskette", MFD_CLOEXEC));
  std::size_t done = 0;
  while (copy && done < bytes.size()) {
    const ssize_t wrote = ::write(copy.Get(), bytes.data() + done, bytes.size() - done);
    if (wrote <= 0) return Descriptor();
    done += static_cast<std::size_t>(wrote);
  }
  return copy;
}

std::filesystem::path PrivateCopyFile(const Descriptor& copy) {
  return "/proc/self/fd/" + std::to_string(copy ? copy.Get() : -1);
}

}  // namespace einricht

// Private copies of raw images: memory files, read by their descriptor's path.
#include "platform/host/images/raw_image.h"

#include <sys/mman.h>
#include <unistd.h>

namespace einricht {

Descriptor PrivateCopy(const std::string& bytes) {
  Descriptor copy(::memfd_create("einricht-diskette", MFD_CLOEXEC));
  if (copy && !WriteWhole(copy.Get(), bytes)) return Descriptor();
  return copy;
}

std::filesystem::path PrivateCopyFile(const Descriptor& copy) {
  return "/proc/self/fd/" + std::to_string(copy ? copy.Get() : -1);
}

}  // namespace einricht

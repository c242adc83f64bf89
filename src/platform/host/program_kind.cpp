// Tells host programs from DOS programs by their first bytes.
#include "platform/host/program_kind.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace einricht {

ProgramKind KindOfProgram(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ProgramKind::kHost;
  char start[4] = {};
  const ssize_t got = ::read(fd, start, sizeof start);
  ::close(fd);
  if (got < 0) return ProgramKind::kHost;
  if (got == 4 && std::memcmp(start,
                              "\x7f"
                              "ELF",
                              4) == 0)
    return ProgramKind::kHost;
  if (got >= 2 && start[0] == '#' && start[1] == '!') return ProgramKind::kHost;
  return ProgramKind::kDos;
}

}  // namespace einricht

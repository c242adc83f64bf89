// Tells host programs from DOS programs by their first bytes.
#include "platform/host/program_kind.h"

#include <unistd.h>

#include <cstring>

namespace einricht {

ProgramKind KindOfProgram(int fd) {
  char start[4] = {};
  const ssize_t got = ::pread(fd, start, sizeof start, 0);
  if (got < 0) return ProgramKind::kHost;
  if (got == 4 && std::memcmp(start,
                              "\x7f"
                              "ELF",
                              4) == 0)
    return ProgramKind::kHost;
  if (got >= 2 && start[0] == '#' && start[1] == '!') return ProgramKind::kScript;
  return ProgramKind::kDos;
}

}  // namespace einricht

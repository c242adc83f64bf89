// Tells host programs from DOS programs by their first bytes.
#include "platform/host/processes/program_kind.h"

#include <unistd.h>

namespace einricht {

ProgramKind KindOfProgram(int fd) {
  char start[4] = {};
  const ssize_t got = ::pread(fd, start, sizeof start, 0);
  if (got < 0) return ProgramKind::kHost;
  return KindOfProgramStart(std::string_view(start, static_cast<std::size_t>(got)));
}

ProgramKind KindOfProgramStart(std::string_view start) {
  if (start.substr(0, 4) == std::string_view("\x7f"
                                             "ELF",
                                             4))
    return ProgramKind::kHost;
  if (start.substr(0, 2) == "#!") return ProgramKind::kScript;
  return ProgramKind::kDos;
}

}  // namespace einricht

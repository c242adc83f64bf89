// Tells host programs from DOS programs by their first bytes.
#include "platform/host/program_kind.h"

#include <fcntl.h>
#include <unistd.h>

namespace einricht {

ProgramKind KindOfProgram(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ProgramKind::kHost;
  char start[4] = {};
  const ssize_t got = ::read(fd, start, sizeof start);
  ::close(fd);
  if (got < 0) return ProgramKind::kHost;
  return KindOfProgramStart(std::string_view(start, static_cast<std::size_t>(got)));
}

ProgramKind KindOfProgramStart(std::string_view start) {
  if (start.substr(0, 4) ==
      "\x7f"
      "ELF")
    return ProgramKind::kHost;
  if (start.substr(0, 2) == "#!") return ProgramKind::kHost;
  return ProgramKind::kDos;
}

}  // namespace einricht

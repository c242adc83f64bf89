// Tells host programs from DOS programs by their first bytes.
#include "platform/host/processes/program_kind.h"

namespace einricht {

ProgramKind KindOfProgramStart(std::string_view start) {
  if (start.substr(0, 4) == std::string_view("\x7f"
                                             "ELF",
                                             4))
    return ProgramKind::kHost;
  if (start.substr(0, 2) == "#!") return ProgramKind::kScript;
  return ProgramKind::kDos;
}

}  // namespace einricht

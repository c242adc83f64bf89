// Which kind of program a child's file holds: a host program or a DOS program, told by its
// first bytes as DOS and the host's loader tell them.
#pragma once

#include <string_view>

namespace einricht {

enum class ProgramKind {
  kHost,    // an ELF executable (or a file that cannot be read): the host runs it
  kScript,  // a "#!" script: the host runs its interpreter on it
  kDos,  // "MZ" or "ZM", or anything else (a .COM image has no signature): the DOS engine runs it
};

// The kind that a file's first bytes (four, where it has so many) tell.
ProgramKind KindOfProgramStart(std::string_view start);

}  // namespace einricht

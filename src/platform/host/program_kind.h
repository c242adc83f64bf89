// Which kind of program a child's file holds: a host program or a DOS program, told by its
// first bytes as DOS and the host's loader tell them.
#pragma once

#include <filesystem>

namespace einricht {

enum class ProgramKind {
  kHost,  // an ELF executable or a "#!" script: the host runs it
  kDos,   // "MZ" or "ZM", or anything else (a .COM image has no signature): the DOS engine runs it
};

// A file that cannot be read is left to the host, which has the last word on what it can run.
ProgramKind KindOfProgram(const std::filesystem::path& file);

}  // namespace einricht

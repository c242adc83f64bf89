// Which kind of program a child's file holds: a host program or a DOS program, told by its
// first bytes as DOS and the host's loader tell them.
#pragma once

#include <filesystem>
#include <string_view>

namespace einricht {

enum class ProgramKind {
  kHost,  // an ELF executable or a "#!" script: the host runs it
  kDos,   // "MZ" or "ZM", or anything else (a .COM image has no signature): the DOS engine runs it
};

// A file that cannot be read is left to the host, which has the last word on what it can run.
ProgramKind KindOfProgram(const std::filesystem::path& file);
// The kind that a file's first bytes (four, where it has so many) tell.
ProgramKind KindOfProgramStart(std::string_view start);

}  // namespace einricht

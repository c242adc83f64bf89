// The endings of the program. None of them returns but RequireFile, when its file exists.
#pragma once

#include <string_view>

#include "platform/exit_codes.h"

namespace einricht {

// Restores the cursor shape and ends with the given code; the screen stays as it is.
[[noreturn]] void EndProgram(int exit_code = kExitFinished);
// Clears the screen, writes the abort message and ends with kExitCancelled.
[[noreturn]] void AbortByUser();
// The work between key reads (waits, copies, font passes) looks here for the user's cancel: a
// Ctrl-C typed meanwhile ends as AbortByUser; every other key stays for the next read.
void AbortIfCancelled();
// Returns when the file exists; otherwise writes the two lines and ends with kExitFailed.
void RequireFile(std::string_view name);
// The run-time I/O check: ends when a change of directory failed, with one line naming the
// code and the code as exit code. Returns when the code is 0.
void RunTimeIoCheck(int result_code);

}  // namespace einricht

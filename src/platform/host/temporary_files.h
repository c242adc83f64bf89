// Files written aside until their close puts them in place, and a DOS run's private directory:
// an ending signal (SIGTERM, SIGHUP) removes them before the process goes, so a killed run
// leaves no stray file behind.
#pragma once

#include <filesystem>

namespace einricht {

// Remembers a file written aside (or an empty directory, removed after the files); the first call
// installs the signal handlers, which chain to whatever handled those signals before (the
// terminal's restoring handler, say).
void RegisterTemporaryFile(const std::filesystem::path& path);
// The file was put in place or removed.
void ForgetTemporaryFile(const std::filesystem::path& path);
// Removes every remembered file; async-signal-safe.
void RemoveTemporaryFilesNow();

}  // namespace einricht

// Files written aside until their close puts them in place, and a DOS run's private directory.
// Files written aside are unnamed (O_TMPFILE) where the file system allows it, so that nothing is
// left however the program ends; elsewhere they have a temporary name that every signal ending
// the program removes, and that a later run removes when a kill left it (each such file is locked
// while its run has it open). Every signal ending the program removes the private directory
// (private_directory.h).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/files/host_errors.h"

namespace einricht {

inline constexpr const char* kTemporaryPrefix = ".einricht-";  // never a valid 8.3 name

// Installs, once, the handlers that remove the named temporary files on every signal that ends
// the program; they chain to whatever handled those signals before (the terminal's restoring
// handler, say). A signal ignored by whoever started us stays ignored.
void InstallTemporaryFileHandlers();

// Creates a file written aside in the directory open as `directory`, with `mode` less the umask.
// `name` is left empty for an unnamed file, else gets its temporary name.
HostError CreateTemporaryFile(int directory, mode_t mode, bool allow_unnamed, int& fd,
                              std::string& name);

// Closes `fd` and puts the file in place as `target` of `directory`, replacing what is there;
// on failure nothing of it is left.
HostError PutTemporaryInPlace(int directory, int fd, const std::string& name,
                              const std::string& target, bool target_existed);

// Removes a named temporary file that is not to be put in place.
void DropTemporaryFile(int directory, const std::string& name);

// Whether a host name is of the form this program gives its named temporary files.
bool IsTemporaryFileName(std::string_view name);

// Removes the temporary files of runs that have ended from the directory open as `directory`.
void SweepStaleTemporaryFiles(int directory);
// The same, of `names` (what a reading of the directory found of that form).
void SweepStaleTemporaryFiles(int directory, const std::vector<std::string>& names);

// Removes every named temporary file of this run and the DOS run's private directory;
// async-signal-safe.
void RemoveTemporaryFilesNow();

}  // namespace einricht

// Files written aside until their close puts them in place. They are unnamed (O_TMPFILE) where
// the file system allows it, so that nothing is left however the program ends; elsewhere they
// have a temporary name that the ending registry removes however the program ends, and that a
// later run removes when a kill left it (each such file is locked while its run has it open).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/files/host_errors.h"

namespace einricht {

inline constexpr const char* kTemporaryPrefix = ".einricht-";  // never a valid 8.3 name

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

}  // namespace einricht

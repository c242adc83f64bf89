// Reading a file the program is given to follow (a key script, an answers file): never more
// than a limit, whatever the file is, and standard input for "-".
#pragma once

#include <cstddef>
#include <string>

#include "platform/result.h"

namespace einricht {

// Reads FILE ("-": standard input) whole. Fails, saying why, when it is a directory, cannot be
// opened or read, or holds more than `limit_mib` MiB (a device or pipe is read no further than
// that).
Result<std::string> ReadInputFile(const std::string& file, std::size_t limit_mib);

// How the messages name FILE.
std::string InputFileName(const std::string& file);

}  // namespace einricht

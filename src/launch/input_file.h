// Reading a file the program is given to follow (a key script, an answers file): never more
// than a limit, whatever the file is, and standard input for "-".
#pragma once

#include <cstddef>
#include <string>

namespace einricht {

// Reads FILE ("-": standard input) whole into `text`. Empty when it did; else why not: it is a
// directory, cannot be opened or read, or holds more than `limit_mib` MiB (a device or pipe is
// read no further than that).
std::string ReadInputFile(const std::string& file, std::size_t limit_mib, std::string& text);

// How the messages name FILE.
std::string InputFileName(const std::string& file);

}  // namespace einricht

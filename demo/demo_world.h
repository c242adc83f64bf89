// The demo world of --demo: a diskette A/ and an empty hard disk C/ in one host directory.
#pragma once

#include <filesystem>
#include <string>

namespace einricht {

// Creates DIR/A and DIR/C where they are missing; an existing world is left as it is.
bool CreateDemoWorld(const std::filesystem::path& dir, std::string& error);

}  // namespace einricht

// The free-space check and the directory tree of the installation.
#pragma once

#include <cstdint>
#include <string_view>

namespace einricht {

void CheckFreeSpace(std::string_view install_path, std::int32_t required_bytes);
void CreateDirectoryTree(std::string_view install_path, std::uint16_t user_count);
void EnsurePath(std::string_view directory);

}  // namespace einricht

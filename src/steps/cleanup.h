// What an earlier version left in the target directory: its incompatible fonts (on request)
// and a fixed list of old files.
#pragma once

#include <cstdint>
#include <string_view>

namespace einricht {

void CheckEarlierVersion(std::string_view install_path);
void DeleteOldFiles(std::string_view install_path);
void DeleteTree(std::string_view pattern);
void DeleteAndReport(std::string_view path);
bool DeleteIfPresent(std::string_view path);
bool IsPlainFile(std::uint8_t attribute);
bool IsSubdirectory(std::uint8_t attribute, std::string_view name);

}  // namespace einricht

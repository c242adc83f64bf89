// The target path dialog and its checks.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace einricht {

// The upper-case letters of code page 437's accented lower-case letters, for the codes 128 to
// 165; every other code of that range maps to itself.
extern const std::array<std::uint8_t, 38> Cp437UpperTable;

// Sets source_drive to the drive letter of the running program, then asks for the target
// directory (install_path holds the proposal) until an acceptable one is entered and hands it
// back in upper case, ending in a backslash.
void AskInstallPath(char& source_drive, std::string& install_path);
// Whether the path names a readable drive ("X:\") and directory names without forbidden
// characters, with no file name after the last backslash.
bool CheckPathSyntax(std::string_view path);
std::string RemoveBlanks(std::string_view text);
// Codes 128 to 165 through Cp437UpperTable, everything else by plain ASCII rules.
std::string UpperCaseCp437(std::string_view text);

}  // namespace einricht

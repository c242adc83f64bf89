// The target path dialog and its checks.
#pragma once

#include <string>
#include <string_view>

namespace einricht {

void AskInstallPath(char& source_drive, std::string& install_path);
bool CheckPathSyntax(std::string_view path);
std::string RemoveBlanks(std::string_view text);
std::string UpperCaseCp437(std::string_view text);

}  // namespace einricht

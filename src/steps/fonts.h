// The font archive PACK.DAT and the installation of the fonts the chosen printers need.
#pragma once

#include <string>
#include <string_view>

#include "services/shared_types.h"

namespace einricht {

void InstallFonts(const PrinterSet& printers, std::string_view target_directory, char source_drive);
void ExtractFontsForPrinters(std::string_view target_directory, const PrinterSet& printers);
void ExtractFontFiles(std::string_view target_directory, std::string_view extension);
void DeleteOrAbort(std::string_view path);

}  // namespace einricht

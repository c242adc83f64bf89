// The add-printer mode: a menu over an installed system that adds printer types.
#pragma once

#include <string>

#include "services/shared_types.h"

namespace einricht {

void AddPrinterMode(PrinterSet& printers, std::string& install_path, char& source_drive);
void AddPrinters(PrinterSet& printers, const std::string& install_path, char source_drive);
void AskDiskDrive(char& source_drive);

}  // namespace einricht

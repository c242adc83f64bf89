// The copy-and-extract sequence of a fresh installation.
#pragma once

#include <cstdint>
#include <string_view>

#include "services/shared_types.h"

namespace einricht {

// False when the "SYSTEM" prompt was cancelled.
bool CopyAndExtract(char source_drive, std::string_view install_path, PrinterSet printers,
                    std::uint16_t user_count);
void CopyMatching(std::string_view source_pattern, std::string_view target_pattern);

}  // namespace einricht

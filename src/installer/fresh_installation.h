// The fresh installation: the dialogs in a loop until the summary is confirmed, then the steps.
#pragma once

#include <cstdint>
#include <string>

#include "services/shared_types.h"

namespace einricht {

// user_count: the network users, 1 to 255; no screen asks for it.
void FreshInstallation(char& source_drive, std::uint16_t user_count);
// The base estimate for the user count, without the printer classes.
std::int32_t RequiredBaseBytes(std::uint16_t user_count);
// Draws the summary and answers RequiredBytes with the amount of each chosen class added.
std::int32_t SummaryScreen(const std::string& install_path, std::uint16_t user_count,
                           const PrinterSet& printers, std::int32_t required_bytes);

}  // namespace einricht

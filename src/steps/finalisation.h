// The last step of both modes: the application's own tools, then the closing message.
#pragma once

#include <cstdint>
#include <string_view>

#include "services/shared_types.h"

namespace einricht {

enum class InstallMode { kFreshInstallation, kAddingPrinters };

void FinishInstallation(std::string_view directory, const PrinterSet& printers, InstallMode mode,
                        std::uint16_t user_count);

}  // namespace einricht

// The last resort for what the program did not expect: an exception that reaches main, or
// std::terminate. The terminal gets its modes back, the error goes to standard error, exit 70.
#pragma once

#include <string_view>

#include "platform/exit_codes.h"

namespace einricht {

// Installs the handler of std::terminate, which ends the process with kExitInternalError.
void InstallLastResort();
// For an exception caught in main once everything has unwound: runs the ending cleanups, reports
// `what` on standard error and answers kExitInternalError.
int ReportInternalError(std::string_view what);

}  // namespace einricht

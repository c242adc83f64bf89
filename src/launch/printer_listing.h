// The list of --list-printers: the seven printer types as the printer selection lists them.
#pragma once

#include <string>

namespace einricht {

// One type a line, in list order: its number, its list label as shown (UTF-8) and the first
// line of the printer models that work with it.
std::string PrinterListing();

}  // namespace einricht

// Stand-ins for the two modes until their real definitions are linked; those override these.
#include <string>

#include "installer/add_printer_mode.h"
#include "installer/fresh_installation.h"

namespace einricht {

__attribute__((weak)) void FreshInstallation(char&) {}
__attribute__((weak)) void AddPrinterMode(PrinterSet&, std::string&, char&) {}

}  // namespace einricht

// The printer types for scripts that choose them by number or word.
#include "launch/printer_listing.h"

#include "installer/printer_selection.h"
#include "platform/text/cp437.h"
#include "services/shared_types.h"

namespace einricht {

std::string PrinterListing() {
  std::string listing;
  for (PrinterType type : kListedPrinterTypes) {
    listing += std::to_string(type) + "  " + Cp437ToUtf8(PrinterLabel(type)) + "  " +
               Cp437ToUtf8(CompatibilityText(type)[0]) + "\n";
  }
  return listing;
}

}  // namespace einricht

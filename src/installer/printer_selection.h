// The printer selection: a list of the seven types with a moving bar and, below it, the printer
// models that work with the highlighted type.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "services/shared_types.h"

namespace einricht {

// The 29-character label of a type, as the list and the summary show it.
std::string PrinterLabel(PrinterType type);
// The six lines naming the printer models that work with a type; unused lines are empty.
std::array<std::string, 6> CompatibilityText(PrinterType type);

void SelectPrinters(PrinterSet& printers);
void PaintPrinterList(const PrinterSet& printers, int highlighted_row);
void WritePaddedRow(int column, int row, std::string_view text, int width, bool inverted);
void DrawExampleFrame();
void ShowCompatibilityText(const std::array<std::string, 6>& lines);

}  // namespace einricht

// Copies one file byte for byte, showing "Kopiere " and the source on row 20.
#pragma once

#include <string_view>

namespace einricht {

// Ends the program through IoCheckWithMessage on any failure.
void CopyOneFile(std::string_view source, std::string_view destination);

}  // namespace einricht

// Running the self-extracting archives, and the pairs kept around every child program run.
#pragma once

#include <string_view>

namespace einricht {

void RunArchive(std::string_view directory, std::string_view base_name);
void SaveScreenForChild();
void RestoreScreenAfterChild();
void ReleaseMemoryForChild();
void ReclaimMemoryAfterChild();

}  // namespace einricht

// Our resident DOS agent (agent/agent.asm), assembled by the build and kept in the binary, which
// writes it for each engine run. Empty in a build without nasm.
#pragma once

#include <string_view>

namespace einricht {

std::string_view DosAgentImage();

}  // namespace einricht

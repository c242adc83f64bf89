// The program's entry: start-up, the welcome box, the mode decision.
#pragma once

#include <cstdint>

namespace einricht {

// Runs the program on the platform in `platform` and answers its exit code. user_count: the
// network users of a fresh installation (the host option --users).
int RunSetup(std::uint16_t user_count = 1);
void ShowWelcomeBox();
// Whether ANLAGE.DAT (any directory entry of that name) lies in the current directory: the
// installed system that selects the add-printer mode.
bool InstalledSystemPresent();

}  // namespace einricht

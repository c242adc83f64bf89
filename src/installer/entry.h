// The program's entry: start-up, the welcome box, the mode decision.
#pragma once

namespace einricht {

// Runs the program on the platform in `platform` and answers its exit code.
int RunSetup();
void ShowWelcomeBox();
// Whether ANLAGE.DAT (any directory entry of that name) lies in the current directory: the
// installed system that selects the add-printer mode.
bool InstalledSystemPresent();

}  // namespace einricht

// The program's entry: start-up, the welcome box, the mode decision.
#pragma once

namespace einricht {

// Runs the program on the platform in `platform` and answers its exit code.
int RunSetup();
void ShowWelcomeBox();

}  // namespace einricht

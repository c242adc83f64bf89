// The German texts of the result codes and the fatal check that shows them.
#pragma once

#include <string>

namespace einricht {

// The text for IoStatus (for codes 2 and 107 followed by CurrentFileName).
std::string IoErrorText();
// Returns when IoStatus is 0; otherwise clears the screen, writes "Fehler:" and the text, and
// ends the program.
void IoCheckWithMessage();

}  // namespace einricht

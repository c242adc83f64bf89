// The exit codes of the program, which callers and scripts rely on. A failed change of directory
// ends with its DOS result code instead, as on DOS.
#pragma once

namespace einricht {

constexpr int kExitFinished = 0;           // the installation is complete, or the menu was left
constexpr int kExitFailed = 1;             // any ending after a failure
constexpr int kExitCancelled = 2;          // cancelled by the user
constexpr int kExitWrongOptions = 64;      // the host options are wrong
constexpr int kExitScriptRanOut = 65;      // headless: the key script or the answers ran out
constexpr int kExitInternalError = 70;     // nothing the program expected
constexpr int kExitIncompleteOutput = 74;  // would be 0, but an output file is incomplete

}  // namespace einricht

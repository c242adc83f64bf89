// Running the self-extracting archives, the pairs kept around every child program run, and the
// end of a step whose child could not be run.
#pragma once

#include <string_view>

namespace einricht {

void RunArchive(std::string_view directory, std::string_view base_name);
// RunProgram, the program named as the place where a run waits for keys (a DOS program reads
// the key script's keys).
int RunChildProgram(std::string_view program, std::string_view tail);
// After a child run with RunProgram's result: a program that is there but could not be run
// (not startable, no DOS engine, stopped by the child timeout) ends the step with "Fehler:" and
// a line naming it on the status line, exit 1. A missing program passes in silence, and what a
// program that ran did is not examined.
void EndIfChildNotRun(std::string_view program, int run_result);
void SaveScreenForChild();
void RestoreScreenAfterChild();
void ReleaseMemoryForChild();
void ReclaimMemoryAfterChild();

}  // namespace einricht

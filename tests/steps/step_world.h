// What the step tests share: stand-in programs written as shell scripts, a "SYSTEM" diskette,
// the trace filtered by event, and a drive with a chosen free space.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/dos_wrapper.h"
#include "support/host_files.h"
#include "support/test_world.h"

namespace einricht::testing {

// A stand-in program: a shell script the host runs directly.
inline void WriteProgram(TestWorld& world, char drive, const std::string& relative,
                         const std::string& body) {
  world.WriteFile(drive, relative, "#!/bin/sh\n" + body + "\n");
  chmod((world.Drive(drive) / relative).c_str(), 0755);
}

// The "SYSTEM" diskette in A: EINRICHT.EXE, the four groups under TALVEK\ each with an archive
// that leaves a marker file in its working directory, and PACK.EXE leaving an empty PACK.DAT
// (no entries). The label file serves the font diskette "System" as well.
inline void MakeSystemDiskette(TestWorld& world) {
  world.WriteFile('A', "SYSTEM", "");
  world.WriteFile('A', "EINRICHT.EXE", "setup program");
  WriteProgram(world, 'A', "PACK.EXE", "head -c 65554 /dev/zero > PACK.DAT");
  world.WriteFile('A', "TALVEK/PROGRAM.DAT", "program data");
  WriteProgram(world, 'A', "TALVEK/TK.EXE", "echo tk > TK.OUT");
  world.WriteFile('A', "TALVEK/TEXTE/BRIEF.TXT", "a letter");
  WriteProgram(world, 'A', "TALVEK/TEXTE/TXT.EXE", "echo txt > TXT.OUT");
  WriteProgram(world, 'A', "TALVEK/TEXTE/HANDBUCH/HANDBUCH.EXE", "echo handbuch > HB.OUT");
  WriteProgram(world, 'A', "TALVEK/SYS/SYS.EXE", "echo sys > SYS.OUT");
}

// The trace lines that begin with the event word and a blank ("delete", "mkdir", "run", ...).
inline std::vector<std::string> TraceOf(const TestWorld& world, std::string_view event) {
  std::vector<std::string> lines;
  const std::string prefix = std::string(event) + " ";
  for (const std::string& line : world.TraceLines())
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  return lines;
}

// The free-space figure of a drive cannot be chosen on the host: this one answers a fixed one.
class FixedFreeSpaceDos : public DosWrapper {
 public:
  FixedFreeSpaceDos(Dos& target, std::int32_t free_bytes)
      : DosWrapper(target), free_bytes_(free_bytes) {}
  std::int32_t FreeBytes(int) override { return free_bytes_; }

 private:
  std::int32_t free_bytes_;
};

}  // namespace einricht::testing

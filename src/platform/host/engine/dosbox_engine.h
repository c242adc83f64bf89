// The DOS engine DOSBox (0.74), driven headless: no window, no sound, as fast as it goes. Each
// run gets a configuration, a batch and our agent in its private directory; the batch mounts
// our drives, sets the current drive and directories and starts the agent, on the serial line to
// us (the fourth port), which runs the program.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/engine/dos_engine.h"
#include "platform/host/files/drive_table.h"

namespace einricht {

class DosBoxEngine : public DosEngine {
 public:
  // `program`: the engine to start, "dosbox" to find it in PATH.
  explicit DosBoxEngine(std::filesystem::path program) : program_(std::move(program)) {}

  Result<> Prepare(const DosWorld& world, const std::filesystem::path& private_dir,
                   const std::string& channel) const override;
  Result<bool> Remount(const DosDrive& drive, const std::filesystem::path& private_dir, int changes,
                       std::vector<DosCommand>& commands) const override;
  std::filesystem::path Program() const override { return program_; }
  std::vector<std::string> Arguments(const std::filesystem::path& private_dir) const override;
  std::vector<std::pair<std::string, std::string>> Environment(
      const std::filesystem::path& private_dir) const override;

 private:
  std::filesystem::path program_;
};

// The letter the private directory is mounted under: the highest one below Z (the engine's
// own drive) that no drive of the world uses; 0 when there is none.
char PrivateDriveLetter(const DosWorld& world);
// The batch lines that mount each drive of the world under its letter (A and B as diskettes),
// appended to `lines`; fails when a host directory cannot be named to the engine. What a drive
// needs beside its mount goes into `private_dir`: an image drive is mounted from a private copy
// made there, so the program never writes to the user's image (an image that is gone is not
// mounted).
Result<> MountCommands(const std::vector<DosDrive>& drives,
                       const std::filesystem::path& private_dir, std::vector<std::string>& lines);

// Fails, saying why, when DOSBox cannot mount `path` (a quote or line break in it, too long for
// it).
Result<> DosBoxCanMount(const std::filesystem::path& path);

// Fails, in one line, with what the engine cannot take of a run's world, found before anything
// is written: a TMPDIR that is no absolute path and, unconfined (the sandbox shows the drives at
// paths of its own), a directory drive or private directory DOSBox cannot mount.
Result<> DosEngineCanTake(const DriveTable& drives, bool sandbox);

}  // namespace einricht

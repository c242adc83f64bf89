// The DOS machine of a whole run, as on DOS: the engine started at the first DOS program with
// our agent in it and kept while its programs end as programs do; each run gets the setup's
// drive and directories and sees what the host changed since. A machine whose world changed
// under it (a drive's directory replaced, a diskette changed), or whose run timed out, was
// cancelled or lost the engine, is stopped; the next run starts a new one.
#pragma once

#include <sys/types.h>

#include <memory>

#include "platform/host/engine/dos_engine.h"
#include "platform/result.h"

namespace einricht {

class DosMachine {
 public:
  explicit DosMachine(const DosEngine& engine);
  ~DosMachine();  // stops it
  DosMachine(const DosMachine&) = delete;
  DosMachine& operator=(const DosMachine&) = delete;

  // Runs one program, starting the machine first when none runs or the one running no longer
  // fits `world` and `options`. A run that is not started says why in its result.
  DosRunResult Run(const DosWorld& world, const DosCommand& command, const DosRunOptions& options);
  // Starts the machine ahead of its first run, in the background of what the setup shows, for
  // `world` as it is: directory drives mounted as they are, image drives left empty until a run
  // needs them (nothing is read from them now). A machine that cannot be started now is not:
  // the first run tries again and says why.
  void StartEarly(const DosWorld& world, const DosRunOptions& options);
  // Kills the engine with all it started and removes its private directory.
  void Stop();
  bool Running() const { return started_ != nullptr; }
  // The engine's keeper process while it runs (for the benchmarks); -1 otherwise.
  pid_t Keeper() const;

 private:
  struct Started;
  // Fails when the engine could not be started.
  Result<std::unique_ptr<Started>> Start(const DosWorld& world, const DosRunOptions& options,
                                         bool early = false);

  const DosEngine& engine_;
  std::unique_ptr<Started> started_;
};

}  // namespace einricht

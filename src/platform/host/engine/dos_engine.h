// DOS programs as child programs: the DOS world a program sees, the engine (an emulator we drive
// as a host child) that runs it with our agent, and one run of it in a private directory of its
// own, the engine confined to a sandbox (sandbox.h) that shows it the drives, that
// directory and the agent's serial line alone.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host/engine/sandbox.h"
#include "platform/result.h"

namespace einricht {

struct DosDrive {
  char letter = 0;                  // upper case
  std::filesystem::path directory;  // the host directory, absolute
  bool diskette = false;            // A and B
  bool image = false;               // `directory` is an image file, mounted from a private copy
  // A directory drive's volume label (--label), as a search answers it; empty: the engine's own.
  std::string label = {};
  // Its names may have changed on the host since the machine's last run.
  bool changed = true;
  // The engine sees it through the name view, which spells the names it cannot take.
  bool viewed = false;
};

struct DosWorld {
  std::vector<DosDrive> drives;  // in letter order
  char current_drive = 0;
  std::map<char, std::string> current_directories;  // "\TALVEK", "\" at a root; code page 437
};

inline constexpr std::size_t kDosTailLength = 126;

struct DosCommand {
  std::string program;  // the DOS path as the run names it, code page 437
  std::string tail;     // at most kDosTailLength characters, code page 437
};

// What an engine needs to run DOS programs with our agent; the machine itself (its private
// directory, the process, the channel, the runs) is DosMachine's.
class DosEngine {
 public:
  virtual ~DosEngine() = default;
  // Writes what the engine reads at its start (its configuration, a batch, the agent) into
  // `private_dir`; the agent's serial line is the device /dev/`channel`. Fails when the world
  // cannot be given to it.
  virtual Result<> Prepare(const DosWorld& world, const std::filesystem::path& private_dir,
                           const std::string& channel) const = 0;
  // The engine's own programs that make image drive `drive` of a running machine show the
  // image as it is now (a diskette changed; `changes` counts the drive's changes so far, 1 for
  // the first), appended to `commands` to run before the next program; what they need goes
  // into `private_dir`. False when the engine cannot: the machine is then started anew; fails
  // when the image cannot be given to it.
  virtual Result<bool> Remount(const DosDrive& drive, const std::filesystem::path& private_dir,
                               int changes, std::vector<DosCommand>& commands) const = 0;
  // The engine's program (a bare name is looked up in PATH) and its arguments.
  virtual std::filesystem::path Program() const = 0;
  virtual std::vector<std::string> Arguments(const std::filesystem::path& private_dir) const = 0;
  // Variables set for the engine over our environment.
  virtual std::vector<std::pair<std::string, std::string>> Environment(
      const std::filesystem::path& private_dir) const = 0;
};

// The most of a DOS program's output held in memory; the rest goes to the output sink as it
// comes, or is dropped.
inline constexpr std::size_t kHeldOutput = 1024 * 1024;

struct DosRunResult {
  enum class Outcome {
    kRan,         // `errorlevel` holds what it left
    kNotStarted,  // no engine, the engine could not start, or it failed before the end
    kTimedOut,    // still running at the timeout, and stopped
    kCancelled,   // the user typed Ctrl-C, and it was stopped
    kKeysRanOut,  // it waited for a key when the key script had none left, and was stopped
  };
  Outcome outcome = Outcome::kNotStarted;
  int errorlevel = 0;
  std::string output;  // without a console or an output sink: its first kHeldOutput bytes
  std::string reason;  // for kNotStarted: why, in plain words (UTF-8)
};

class DosChildConsole;
class TextScreen;

struct DosRunOptions {
  int timeout_seconds = 0;  // 0: no limit
  // Off (--dos-sandbox=off): the engine runs unconfined, with all the host's files in reach of
  // the DOS program's own commands.
  bool sandbox = true;
  std::vector<SandboxBind> extra_binds;  // beyond the drives, the private directory, the channel
  // Sandboxed, the engine sees each directory drive through the name view (code page 437 names
  // outward, the setup's UTF-8 names on the host), run from this program; empty: the one
  // DosNameViewProgram finds. Without a view program or /dev/fuse the drives are mounted as
  // they are. Off: mounted as they are.
  bool name_view = true;
  std::filesystem::path name_view_program;
  // When set, the program's output goes here as it is written (without a console).
  std::function<void(std::string_view)> output;
  // When set, the program's screen is mirrored on page 1 of `screen`, and its keys and output go
  // through `console`.
  DosChildConsole* console = nullptr;
  TextScreen* screen = nullptr;
  // Someone looks at the screen while the program runs: it crosses the agent's line as it
  // changes. Else only at its key waits and its end.
  bool live_screen = true;
  // The output copy is wanted (`output`, or the result's).
  bool text_copy = true;
};

// Where the sandbox shows a directory drive to the engine.
std::filesystem::path SandboxDrivePath(char letter);

// The name view's program (einricht-dos-view): beside our own program, else where it is
// installed; empty when there is none.
std::filesystem::path DosNameViewProgram();

// The name view's program for runs with these options; empty when the engine is to see the
// drives as they are, and then, where the view was wanted, `without` says why in a few words:
// the engine runs unconfined, the view's program is not there, or /dev/fuse is missing, cannot
// be opened or is no FUSE device (each of which a run would meet only inside the sandbox).
std::filesystem::path NameViewFor(const DosRunOptions& options, std::string& without);

// Runs the program on a machine of its own (machine.h), stopped afterwards: the engine runs
// in a private temporary directory that is removed however the run ends; it reads nothing from
// our standard input and what it prints is drained (engine_log.h), not shown. A run that is not
// started says why in its result.
DosRunResult RunDosProgram(const DosEngine& engine, const DosWorld& world,
                           const DosCommand& command, const DosRunOptions& options);

}  // namespace einricht

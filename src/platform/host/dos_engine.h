// DOS programs as child programs: the DOS world a program sees, the engine (an emulator we drive
// as a host child) that runs it, and one run of it in a private directory of its own.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace einricht {

struct DosDrive {
  char letter = 0;                  // upper case
  std::filesystem::path directory;  // the host directory, absolute
  bool diskette = false;            // A and B
  bool image = false;               // `directory` is an image file, mounted from a private copy
};

struct DosWorld {
  std::vector<DosDrive> drives;  // in letter order
  char current_drive = 0;
  std::map<char, std::string> current_directories;  // "\TALVEK", "\" at a root; code page 437
};

struct DosCommand {
  std::string program;  // the DOS path as the run names it, code page 437
  std::string tail;     // at most 126 characters, code page 437
};

// What an engine needs to run one DOS program with our agent; the run itself (its private
// directory, the process, the channel, the timeout) is RunDosProgram's.
class DosEngine {
 public:
  virtual ~DosEngine() = default;
  // Writes what the engine reads for this run (its configuration, a batch, the agent) into
  // `private_dir`; the agent's serial line is the device /dev/`channel`. False with a reason
  // when the world cannot be given to it.
  virtual bool Prepare(const DosWorld& world, const std::filesystem::path& private_dir,
                       const std::string& channel, std::string& error) const = 0;
  // The engine's program (a bare name is looked up in PATH) and its arguments.
  virtual std::filesystem::path Program() const = 0;
  virtual std::vector<std::string> Arguments(const std::filesystem::path& private_dir) const = 0;
  // Variables set for the engine over our environment.
  virtual std::vector<std::pair<std::string, std::string>> Environment(
      const std::filesystem::path& private_dir) const = 0;
};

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
  std::string output;  // what it wrote through DOS, when no console took it as it came
  std::string reason;  // for kNotStarted
};

class DosChildConsole;
class TextScreen;

// Runs the engine in a private temporary directory that is removed however the run ends; the
// engine reads nothing from our standard input and its own messages stay in that directory.
// The program's screen is mirrored on page 1 of `screen` (when given), its keys and output go
// through `console` (when given). timeout_seconds 0: no limit.
DosRunResult RunDosProgram(const DosEngine& engine, const DosWorld& world,
                           const DosCommand& command, int timeout_seconds,
                           DosChildConsole* console = nullptr, TextScreen* screen = nullptr);

}  // namespace einricht

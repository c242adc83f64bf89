// A world for end-to-end runs of the real binary: host directories for the drives, a key
// script, and what the run left behind (exit code, screen dumps, trace, the child tools' output).
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/host_files.h"

namespace einricht::e2e {

struct ScreenDump {
  int column = 0;
  int row = 0;
  bool cursor_visible = false;
  int columns = 80, rows_shown = 25;  // as the header's size says, 80x25 without one
  std::vector<std::string> rows;      // rows of UTF-8 text, `columns` each
  std::vector<std::string> colours;   // rows of `columns` cells, "fb" hex each

  std::string RowText(int row) const;  // row 1 to rows_shown, trailing blanks trimmed
  int Foreground(int column, int row) const;
  bool Contains(const std::string& text) const;
};

struct RunResult {
  int exit_code = -1;
  std::vector<ScreenDump> screens;  // in order; the last is the screen at exit
  std::vector<std::string> trace;
  std::string output;  // standard output and error of the binary and its children

  // The screen at exit; a blank one when the run left none, so a failed run fails its checks
  // instead of reading past the end.
  const ScreenDump& Last() const;
  std::string TraceText() const;
  // The trace lines that start with `prefix`.
  std::vector<std::string> TraceStarting(const std::string& prefix) const;
  // The lines of the output that start with "einricht: ", what the binary itself told.
  std::vector<std::string> Told() const;
};

// Path of every file below a directory (relative, '/'-separated) with its contents.
using TreeSnapshot = std::map<std::string, std::string>;

class E2eWorld {
 public:
  E2eWorld();  // an empty temporary root
  E2eWorld(const E2eWorld&) = delete;
  E2eWorld& operator=(const E2eWorld&) = delete;

  const std::filesystem::path& Root() const { return temporary_.Path(); }
  // The demo world's diskette in A/ and an empty C/.
  void MakeDemoWorld();
  // The DOS variant of the demo world (our DOS programs from `programs`) in A/ and C/.
  void MakeDosDemoWorld(const std::filesystem::path& programs);
  // Maps a letter to a host directory below the root (made when missing).
  void MapDrive(char letter, const std::string& directory);
  std::filesystem::path Drive(char letter) const;

  void WriteFile(char drive, const std::string& relative, const std::string& bytes) const;
  bool Exists(char drive, const std::string& relative) const;
  std::string ReadFile(char drive, const std::string& relative) const;
  TreeSnapshot Snapshot(char drive) const;

  // Runs the binary headless with the mapped drives and the key script; `arguments` come after
  // the drive options (--cd, --program, --screen-on-wait ...).
  RunResult Run(const std::string& keys, const std::vector<std::string>& arguments = {});
  // The same with an answers file (--answers) in place of the key script.
  RunResult RunAnswers(const std::string& answers, const std::vector<std::string>& arguments = {});
  // Runs in the child just before the binary is started (limits, signal dispositions).
  void SetChildSetup(std::function<void()> setup) { child_setup_ = std::move(setup); }
  // Runs with nothing but these arguments (and --keys/--screen/--trace), for --demo.
  RunResult RunWithOnly(const std::string& keys, const std::vector<std::string>& arguments);

 private:
  // `input_option` (--keys or --answers) names a file holding `input`.
  RunResult RunBinary(const char* input_option, const std::string& input,
                      std::vector<std::string> arguments);
  std::vector<std::string> DriveArguments(const std::vector<std::string>& arguments) const;

  testing::TemporaryDirectory temporary_{"e2e"};
  std::map<char, std::filesystem::path> drives_;
  int runs_ = 0;
  std::function<void()> child_setup_;
};

// Whether `expected` lines appear in `lines` in this order (others may lie between); on failure
// `missing` names the first that was not found in its place.
bool InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& expected,
             std::string& missing);

}  // namespace einricht::e2e

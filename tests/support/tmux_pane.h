// A program run in a real terminal: its own tmux server and pane, keys typed with send-keys and
// the screen read back with capture-pane; the shell around it records the terminal's modes.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace einricht::testing {

struct ToolResult {
  int status = -1;
  std::string output;
};

// Runs a program directly (no shell) under a UTF-8 locale and collects its standard output.
ToolResult RunTool(const std::vector<std::string>& arguments);
bool TmuxAvailable();

// Polls until the condition holds; the bound only keeps a broken run from hanging.
bool WaitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds bound = std::chrono::seconds(30));

struct PaneOptions {
  std::string term = "xterm-256color";
  std::string locale = "C.UTF-8";        // LC_ALL
  std::vector<std::string> environment;  // further NAME=VALUE; NO_COLOR is unset otherwise
  int width = 80, height = 25;
  std::filesystem::path directory;  // the program's working directory; empty: the pane's own
  bool errors_shown = false;        // standard error is the terminal too, not the file "err"
};

class TmuxPane {
 public:
  // command: the program and its arguments, quoted for the shell here. The shell writes
  // `stty -a` to the files "before" and (once the program ended) "after" in Directory(), the
  // program's exit status to "status" and its pid to "pid"; its standard error goes to "err"
  // (or, with `errors_shown`, to the terminal).
  TmuxPane(const std::vector<std::string>& command, const PaneOptions& options);
  ~TmuxPane();
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  bool Started() const { return started_; }
  const std::filesystem::path& Directory() const { return directory_; }
  bool Exists(const std::string& name) const;
  std::string File(const std::string& name) const;

  ToolResult Tmux(std::vector<std::string> arguments);
  std::string Display(const std::string& format);  // without the line end
  std::string Capture(bool escapes = false);
  std::vector<std::string> Rows(bool escapes = false);
  std::string Row(int row);  // counted from 1, trailing blanks trimmed
  bool Shows(const std::string& text, std::chrono::milliseconds bound = std::chrono::seconds(30));
  bool RowIs(int row, const std::string& text,
             std::chrono::milliseconds bound = std::chrono::seconds(30));

  bool SendKeys(std::vector<std::string> keys);  // tmux key names
  bool Type(const std::string& literal);
  bool SendBytes(const std::vector<int>& bytes);
  bool Resize(int width, int height);

  int ProgramPid();  // -1 until the program started
  bool Ended() const { return Exists("after"); }
  // Waits for the program's end and answers its exit status as the shell saw it (128 + the
  // signal after a signal), -1 when it does not end.
  int Finish();

 private:
  std::filesystem::path directory_;
  std::string socket_;
  bool started_ = false;
};

// The modes of `stty -a`, without its first line (speed and size).
std::string TerminalModes(const std::string& stty);

// The colours tmux holds for each cell of a pane captured with escapes.
struct CellLook {
  int foreground = -1, background = -1;  // ANSI numbers, -1 the terminal's default
  bool bold = false, reverse = false;
  // Eight-colour terminals show a bright foreground as bold.
  int BrightForeground() const {
    return bold && foreground >= 0 && foreground < 8 ? foreground + 8 : foreground;
  }
};
std::vector<std::vector<CellLook>> LooksOf(const std::string& capture);

}  // namespace einricht::testing

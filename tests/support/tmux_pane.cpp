/*
 * Runs host tools as child processes and, on top of that, drives a program in a detached tmux
 * session as a user at a terminal would. Each pane has a tmux server and a temporary directory of
 * its own, and a generated shell script leaves the program's pid, exit status and terminal modes
 * there as files. Tests send keys through tmux, then poll the captured screen or those files until
 * a condition holds or a time limit passes. A capture with escapes can be turned into the colours
 * and attributes of its characters.
 */
#include "support/tmux_pane.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/child_run.h"

namespace einricht::testing {
namespace {

namespace fs = std::filesystem;

// Single quotes keep everything literal but the quote itself, which is closed, escaped and
// reopened: it's becomes 'it'\''s'.
std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// A file that is not there reads as empty, so callers can poll for one the script has yet to
// write.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

// Forks, runs the tool with its standard output on a pipe, and collects that output and the exit
// status. The arguments go to execvp as they are, without a shell, so they need no quoting.
ToolResult RunTool(const std::vector<std::string>& arguments) {
  int out[2];
  if (pipe(out) != 0) return {};
  pid_t child = fork();
  if (child == 0) {
    LeaveTheTerminal();
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    setenv("LC_ALL", "C.UTF-8", 1);
    // These pointers refer to the strings in `arguments`, which stay alive until execvp replaces
    // the process; the list must end with a null.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached when execvp fails. _exit skips the exit handlers and stream buffers copied from the
    // test process; 127 is the shell's status for a command not found.
    _exit(127);
  }
  // While the parent holds a writing end, read() would never report the end of the output.
  close(out[1]);
  ToolResult result;
  char buffer[4096];
  // Reads to the end before waiting: a child with more output than the pipe holds would block, and
  // waitpid with it.
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) result.output.append(buffer, n);
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

bool TmuxAvailable() {
  // Static, so tmux is tried once and the answer kept for the whole test process.
  static const bool available = RunTool({"tmux", "-V"}).status == 0;
  return available;
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
  auto give_up = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    // Checked after the condition, so that is tried at least once, even with a bound of zero.
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TmuxPane::TmuxPane(const std::vector<std::string>& command, const PaneOptions& options) {
  static int panes = 0;
  std::string pattern = (fs::temp_directory_path() / "einricht-pane-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return;
  directory_ = pattern;
  // The pid keeps test processes running side by side apart, the counter the panes within one
  // process.
  socket_ = "einricht-pane-" + std::to_string(getpid()) + "-" + std::to_string(++panes);
  std::string program;
  for (const std::string& word : command) program += " " + ShellQuoted(word);
  const fs::path working = options.directory.empty() ? directory_ : options.directory;
  std::ofstream script(directory_ / "run.sh");
  // The program runs in a subshell, so its change of directory does not move the script's own
  // files. The inner sh writes its pid and then becomes the program through exec, which keeps that
  // pid. "after" is renamed into place once complete, with "status" already written, and the sleep
  // keeps the last screen there to be captured.
  script << "cd " << ShellQuoted(directory_.string()) << "\n"
         << "stty -a > before\n"
         << "(cd " << ShellQuoted(working.string()) << " && exec sh -c 'echo $$ > "
         << ShellQuoted(directory_.string()) << "/pid; exec \"$@\"' sh" << program << ")"
         << (options.errors_shown ? "" : " 2> err") << "\n"
         << "echo $? > status\n"
         << "stty -a > after.part && mv after.part after\n"
         << "exec sleep 600\n";
  // Flushes the script to disk before tmux starts the shell that reads it.
  script.close();
  std::string environment = "env -u NO_COLOR TERM=" + ShellQuoted(options.term) +
                            " LC_ALL=" + ShellQuoted(options.locale);
  // These come after TERM and LC_ALL, so a variable given here overrides either.
  for (const std::string& variable : options.environment)
    environment += " " + ShellQuoted(variable);
  started_ = Tmux({"new-session", "-d", "-x", std::to_string(options.width), "-y",
                   std::to_string(options.height), "-c", directory_.string(), "-s", "pane",
                   environment + " sh run.sh"})
                 .status == 0;
}

TmuxPane::~TmuxPane() {
  // Stops the server and its pane before the directory they work in is removed.
  if (started_) Tmux({"kill-server"});
  if (!directory_.empty()) fs::remove_all(directory_);
}

bool TmuxPane::Exists(const std::string& name) const {
  return fs::exists(directory_ / name);
}

std::string TmuxPane::File(const std::string& name) const {
  return ReadFile(directory_ / name);
}

ToolResult TmuxPane::Tmux(std::vector<std::string> arguments) {
  // -L picks this pane's own server, so a user's sessions are not touched, and -f /dev/null keeps
  // the user's configuration out.
  arguments.insert(arguments.begin(), {"tmux", "-u", "-L", socket_, "-f", "/dev/null"});
  return RunTool(arguments);
}

std::string TmuxPane::Display(const std::string& format) {
  std::string shown = Tmux({"display", "-p", "-t", "pane", format}).output;
  if (!shown.empty() && shown.back() == '\n') shown.pop_back();
  return shown;
}

std::string TmuxPane::Capture(bool escapes) {
  std::vector<std::string> arguments = {"capture-pane", "-p", "-t", "pane"};
  if (escapes) arguments.push_back("-e");
  return Tmux(arguments).output;
}

std::vector<std::string> TmuxPane::Rows(bool escapes) {
  std::vector<std::string> rows;
  std::stringstream lines(Capture(escapes));
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  return rows;
}

std::string TmuxPane::Row(int row) {
  std::vector<std::string> rows = Rows();
  // Rows count from 1. Trailing blanks are cut, so a text compared with a row must not end in any.
  return row >= 1 && row <= static_cast<int>(rows.size()) ? Trimmed(rows[row - 1]) : "";
}

bool TmuxPane::Shows(const std::string& text, std::chrono::milliseconds bound) {
  // Captures anew at each try, so text that appears and goes between two tries can be missed.
  return WaitFor([&] { return Capture().find(text) != std::string::npos; }, bound);
}

bool TmuxPane::RowIs(int row, const std::string& text, std::chrono::milliseconds bound) {
  return WaitFor([&] { return Row(row) == text; }, bound);
}

bool TmuxPane::SendKeys(std::vector<std::string> keys) {
  keys.insert(keys.begin(), {"send-keys", "-t", "pane"});
  return Tmux(keys).status == 0;
}

bool TmuxPane::Type(const std::string& literal) {
  // With -l tmux does not look for key names: "Enter" is typed as five letters, where SendKeys
  // would press the key.
  return SendKeys({"-l", literal});
}

bool TmuxPane::SendBytes(const std::vector<int>& bytes) {
  std::vector<std::string> keys = {"-H"};
  for (int byte : bytes) {
    char hex[3];
    // Masking to eight bits keeps the number at two digits, which with the final null fill the
    // buffer: 27 becomes "1b".
    std::snprintf(hex, sizeof hex, "%02x", byte & 0xFF);
    keys.push_back(hex);
  }
  return SendKeys(keys);
}

bool TmuxPane::Resize(int width, int height) {
  return Tmux({"resize-window", "-t", "pane", "-x", std::to_string(width), "-y",
               std::to_string(height)})
             .status == 0;
}

int TmuxPane::ProgramPid() {
  // Waits for the newline and not just the file, because the shell creates the file before echo
  // writes to it, and stoi throws on an empty text.
  if (!WaitFor([&] { return File("pid").find('\n') != std::string::npos; })) return -1;
  return std::stoi(File("pid"));
}

int TmuxPane::Finish() {
  if (!started_ || !WaitFor([&] { return Ended(); })) return -1;
  return std::stoi(File("status"));
}

std::string TerminalModes(const std::string& stty) {
  // Drops the first line of stty -a, which carries the speed and window size, so modes can be
  // compared across a resize. Without a newline, npos + 1 is 0 and the whole text is kept.
  return stty.substr(stty.find('\n') + 1);
}

// tmux carries attributes over from line to line of one capture.
std::vector<std::vector<CellLook>> LooksOf(const std::string& capture) {
  // Starts with one row and adds one at each newline, so a capture that ends in a newline yields
  // an empty last row.
  std::vector<std::vector<CellLook>> rows(1);
  const std::string& line = capture;
  CellLook current;
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] == '\n') {
      rows.emplace_back();
      ++i;
      continue;
    }
    if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
      std::size_t end = line.find('m', i);
      std::vector<int> numbers;
      // The text between the bracket and the "m": "1;31" out of ESC[1;31m, giving bold and
      // foreground 1.
      std::stringstream parameters(line.substr(i + 2, end - i - 2));
      for (std::string number; std::getline(parameters, number, ';');)
        numbers.push_back(number.empty() ? 0 : std::stoi(number));
      // ESC[m without a number means the same as ESC[0m, a full reset.
      if (numbers.empty()) numbers.push_back(0);
      for (std::size_t k = 0; k < numbers.size(); ++k) {
        int n = numbers[k];
        if (n == 0) current = CellLook{};
        if (n == 1) current.bold = true;
        if (n == 22) current.bold = false;
        if (n == 7) current.reverse = true;
        if (n == 27) current.reverse = false;
        if (n >= 30 && n <= 37) current.foreground = n - 30;
        if (n == 39) current.foreground = -1;
        if (n >= 40 && n <= 47) current.background = n - 40;
        if (n == 49) current.background = -1;
        // The bright colours follow the eight plain ones: 91 gives 9, where 31 gives 1.
        if (n >= 90 && n <= 97) current.foreground = n - 90 + 8;
        if (n >= 100 && n <= 107) current.background = n - 100 + 8;
        if ((n == 38 || n == 48) && k + 2 < numbers.size() && numbers[k + 1] == 5) {
          (n == 38 ? current.foreground : current.background) = numbers[k + 2];
          // Skips the 5 and the colour number, which would otherwise be read as codes of their
          // own: in 38;5;1 the 1 would turn bold on.
          k += 2;
        }
      }
      i = end + 1;
      continue;
    }
    // UTF-8 continuation bytes have the form 10xxxxxx and are passed over, so a character of
    // several bytes gets one look.
    if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) rows.back().push_back(current);
    ++i;
  }
  return rows;
}

}  // namespace einricht::testing

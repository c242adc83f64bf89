// Runs the real binary as a child process over temporary drives and reads back what it left.
#include "e2e/e2e_world.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "installer/demo_world.h"

namespace einricht::e2e {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// "screen N cursor C,R visible|hidden", 25 rows, "colours", 25 rows.
std::vector<ScreenDump> ParseScreens(const std::string& text) {
  std::vector<ScreenDump> dumps;
  const std::vector<std::string> lines = Lines(text);
  for (std::size_t i = 0; i + 51 < lines.size(); ++i) {
    if (lines[i].rfind("screen ", 0) != 0) continue;
    ScreenDump dump;
    std::istringstream header(lines[i]);
    std::string word, number, position, visibility;
    header >> word >> number >> word >> position >> visibility;
    dump.column = std::stoi(position.substr(0, position.find(',')));
    dump.row = std::stoi(position.substr(position.find(',') + 1));
    dump.cursor_visible = visibility == "visible";
    for (int r = 0; r < 25; ++r) dump.rows.push_back(lines[i + 1 + r]);
    for (int r = 0; r < 25; ++r) dump.colours.push_back(lines[i + 27 + r]);
    dumps.push_back(std::move(dump));
    i += 51;
  }
  return dumps;
}

}  // namespace

std::string ScreenDump::RowText(int row) const {
  std::string text = rows.at(row - 1);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

int ScreenDump::Foreground(int column, int row) const {
  return std::stoi(colours.at(row - 1).substr((column - 1) * 2, 1), nullptr, 16);
}

bool ScreenDump::Contains(const std::string& text) const {
  for (const std::string& row : rows)
    if (row.find(text) != std::string::npos) return true;
  return false;
}

const ScreenDump& RunResult::Last() const {
  static const ScreenDump blank = [] {
    ScreenDump dump;
    dump.rows.assign(25, std::string(80, ' '));
    dump.colours.assign(25, std::string(160, '0'));
    return dump;
  }();
  return screens.empty() ? blank : screens.back();
}

std::string RunResult::TraceText() const {
  std::string text;
  for (const std::string& line : trace) text += line + "\n";
  return text;
}

std::vector<std::string> RunResult::TraceStarting(const std::string& prefix) const {
  std::vector<std::string> found;
  for (const std::string& line : trace)
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
  return found;
}

E2eWorld::E2eWorld() {
  static int worlds = 0;
  root_ = fs::temp_directory_path() /
          ("einricht-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(++worlds));
  fs::remove_all(root_);
  fs::create_directories(root_ / "run");
}

E2eWorld::~E2eWorld() {
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

void E2eWorld::MakeDemoWorld() {
  std::string error;
  if (!CreateDemoWorld(root_, error)) throw std::runtime_error(error);
  MapDrive('A', "A");
  MapDrive('C', "C");
}

void E2eWorld::MapDrive(char letter, const std::string& directory) {
  fs::create_directories(root_ / directory);
  drives_[letter] = root_ / directory;
}

fs::path E2eWorld::Drive(char letter) const {
  return drives_.at(letter);
}

void E2eWorld::WriteFile(char drive, const std::string& relative, const std::string& bytes) const {
  const fs::path path = Drive(drive) / relative;
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

bool E2eWorld::Exists(char drive, const std::string& relative) const {
  return fs::exists(Drive(drive) / relative);
}

std::string E2eWorld::ReadFile(char drive, const std::string& relative) const {
  return Slurp(Drive(drive) / relative);
}

TreeSnapshot E2eWorld::Snapshot(char drive) const {
  TreeSnapshot snapshot;
  for (const auto& entry : fs::recursive_directory_iterator(Drive(drive))) {
    const std::string relative = fs::relative(entry.path(), Drive(drive)).generic_string();
    snapshot[relative] = entry.is_regular_file() ? Slurp(entry.path()) : std::string("<dir>");
  }
  return snapshot;
}

RunResult E2eWorld::Run(const std::string& keys, const std::vector<std::string>& arguments) {
  std::vector<std::string> all;
  for (const auto& [letter, directory] : drives_) {
    all.push_back("--drive");
    all.push_back(std::string(1, letter) + "=" + directory.string());
  }
  all.insert(all.end(), arguments.begin(), arguments.end());
  return RunBinary(keys, all);
}

RunResult E2eWorld::RunWithOnly(const std::string& keys,
                                const std::vector<std::string>& arguments) {
  return RunBinary(keys, arguments);
}

RunResult E2eWorld::RunBinary(const std::string& keys, std::vector<std::string> arguments) {
  const fs::path run = root_ / "run" / std::to_string(++runs_);
  fs::create_directories(run);
  std::ofstream(run / "keys") << keys;
  arguments.insert(arguments.end(),
                   {"--keys", (run / "keys").string(), "--screen", (run / "screen").string(),
                    "--trace", (run / "trace").string()});

  const std::string binary = EINRICHT_BINARY;
  const pid_t child = ::fork();
  if (child == 0) {
    // The binary starts in a directory outside every drive, as a user's shell would.
    if (::chdir(run.c_str()) != 0) ::_exit(126);
    const int output = ::open((run / "output").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(output, 1);
    ::dup2(output, 2);
    const int input = ::open("/dev/null", O_RDONLY);
    ::dup2(input, 0);
    ::unsetenv("TALVEK_DRIVES");
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (child_setup_) child_setup_();
    ::execv(binary.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);

  RunResult result;
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.screens = ParseScreens(Slurp(run / "screen"));
  result.trace = Lines(Slurp(run / "trace"));
  result.output = Slurp(run / "output");
  return result;
}

bool InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& expected,
             std::string& missing) {
  std::size_t at = 0;
  for (const std::string& line : expected) {
    while (at < lines.size() && lines[at] != line) ++at;
    if (at == lines.size()) {
      missing = line;
      return false;
    }
    ++at;
  }
  return true;
}

}  // namespace einricht::e2e

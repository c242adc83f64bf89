// Runs the real binary as a child process over temporary drives and reads back what it left.
#include "e2e/e2e_world.h"

#include <sstream>
#include <stdexcept>

#include "demo/demo_world.h"
#include "demo/dos_demo_world.h"
#include "support/child_run.h"
#include "support/host_files.h"

namespace einricht::e2e {
namespace {

namespace fs = std::filesystem;

using testing::ReadHostFileOrEmpty;
using testing::TextLines;
using testing::WriteHostFile;

// "screen N cursor C,R visible|hidden[ size COLSxROWS]", the rows, "colours", the rows again
// (25 of them without a size).
std::vector<ScreenDump> ParseScreens(const std::string& text) {
  // Walks the text with one index that sits on a header line and then jumps over the whole dump
  // behind it, so a row that happens to begin with "screen " inside a complete dump is not taken
  // for a header. Lines between dumps are passed over.
  std::vector<ScreenDump> dumps;
  const std::vector<std::string> lines = TextLines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("screen ", 0) != 0) continue;
    ScreenDump dump;
    std::istringstream header(lines[i]);
    std::string word, number, position, visibility, size;
    // For "screen 1 cursor 5,3 visible size 80x50" this leaves "5,3" in position and "80x50" in
    // size; `word` only swallows the labels. Without a size the last extractions fail, size stays
    // empty, and the dump keeps its defaults of 80 columns and 25 rows.
    header >> word >> number >> word >> position >> visibility >> word >> size;
    dump.column = std::stoi(position.substr(0, position.find(',')));
    dump.row = std::stoi(position.substr(position.find(',') + 1));
    dump.cursor_visible = visibility == "visible";
    if (!size.empty()) {
      dump.columns = std::stoi(size.substr(0, size.find('x')));
      dump.rows_shown = std::stoi(size.substr(size.find('x') + 1));
    }
    const std::size_t rows = static_cast<std::size_t>(dump.rows_shown);
    // With 25 rows the last colour line is i + 51: the header at i, text at i + 1 to i + 25,
    // "colours" at i + 26, cells from i + 27. A dump cut short by the end of the text is dropped,
    // and parsing stops there.
    if (i + 2 * rows + 1 >= lines.size()) break;
    for (std::size_t r = 0; r < rows; ++r) dump.rows.push_back(lines[i + 1 + r]);
    for (std::size_t r = 0; r < rows; ++r) dump.colours.push_back(lines[i + rows + 2 + r]);
    dumps.push_back(std::move(dump));
    // Lands on the dump's last colour line, so the loop's own ++i moves to the next header.
    i += 2 * rows + 1;
  }
  return dumps;
}

}  // namespace

std::string ScreenDump::RowText(int row) const {
  // Rows count from 1. at() throws std::out_of_range for a row outside the dump; row 0 turns into
  // a huge index and throws too.
  std::string text = rows.at(row - 1);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

int ScreenDump::Foreground(int column, int row) const {
  // A cell is two hex digits and the first is the foreground, so column 3 reads the digit at
  // offset 4. The result is 0 to 15.
  return std::stoi(colours.at(row - 1).substr((column - 1) * 2, 1), nullptr, 16);
}

bool ScreenDump::Contains(const std::string& text) const {
  // Looks at one row at a time, so a text that wraps onto the next row is not found.
  for (const std::string& row : rows)
    if (row.find(text) != std::string::npos) return true;
  return false;
}

const ScreenDump& RunResult::Last() const {
  // Built once and shared, since a reference is returned. The other reference points into
  // `screens` and is good only while this RunResult lives. A blank colour row is 80 cells of two
  // digits, hence 160.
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

std::vector<std::string> RunResult::Told() const {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    // A last line without a newline still counts: `end` becomes the size, and the step past it
    // ends the loop.
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(start, end - start);
    if (line.rfind("einricht: ", 0) == 0) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

E2eWorld::E2eWorld() {
  // RunBinary puts one numbered directory per run below this one, beside the directories of the
  // drives.
  fs::create_directories(Root() / "run");
}

void E2eWorld::MakeDemoWorld() {
  std::string error;
  if (!CreateDemoWorld(Root(), error)) throw std::runtime_error(error);
  MapDrive('A', "A");
  MapDrive('C', "C");
}

void E2eWorld::MakeDosDemoWorld(const fs::path& programs) {
  std::string error;
  if (!CreateDosDemoWorld(Root(), programs, error)) throw std::runtime_error(error);
  MapDrive('A', "A");
  MapDrive('C', "C");
}

void E2eWorld::MapDrive(char letter, const std::string& directory) {
  fs::create_directories(Root() / directory);
  // Mapping a letter again replaces its directory; what lies in the old one stays.
  drives_[letter] = Root() / directory;
}

fs::path E2eWorld::Drive(char letter) const {
  // Throws std::out_of_range for a letter that was not mapped, and so do the file helpers that go
  // through here.
  return drives_.at(letter);
}

void E2eWorld::WriteFile(char drive, const std::string& relative, const std::string& bytes) const {
  WriteHostFile(Drive(drive) / relative, bytes);
}

bool E2eWorld::Exists(char drive, const std::string& relative) const {
  return fs::exists(Drive(drive) / relative);
}

std::string E2eWorld::ReadFile(char drive, const std::string& relative) const {
  return ReadHostFileOrEmpty(Drive(drive) / relative);
}

TreeSnapshot E2eWorld::Snapshot(char drive) const {
  TreeSnapshot snapshot;
  for (const auto& entry : fs::recursive_directory_iterator(Drive(drive))) {
    const std::string relative = fs::relative(entry.path(), Drive(drive)).generic_string();
    // Directories get an entry as well, so comparing two snapshots also notices an empty directory
    // that was added or removed.
    snapshot[relative] =
        entry.is_regular_file() ? ReadHostFileOrEmpty(entry.path()) : std::string("<dir>");
  }
  return snapshot;
}

std::vector<std::string> E2eWorld::DriveArguments(const std::vector<std::string>& arguments) const {
  std::vector<std::string> all;
  // The map yields the letters in order, so A comes before C whatever the order of mapping, as
  // "--drive", "A=<directory>".
  for (const auto& [letter, directory] : drives_) {
    all.push_back("--drive");
    all.push_back(std::string(1, letter) + "=" + directory.string());
  }
  all.insert(all.end(), arguments.begin(), arguments.end());
  return all;
}

RunResult E2eWorld::Run(const std::string& keys, const std::vector<std::string>& arguments) {
  return RunBinary("--keys", keys, DriveArguments(arguments));
}

RunResult E2eWorld::RunAnswers(const std::string& answers,
                               const std::vector<std::string>& arguments) {
  return RunBinary("--answers", answers, DriveArguments(arguments));
}

RunResult E2eWorld::RunWithOnly(const std::string& keys,
                                const std::vector<std::string>& arguments) {
  return RunBinary("--keys", keys, arguments);
}

RunResult E2eWorld::RunBinary(const char* input_option, const std::string& input,
                              std::vector<std::string> arguments) {
  // Counts up before use, so the first run gets "1". Its own directory keeps a run from reading
  // the screen or trace of an earlier one, while the drives are shared: a second run starts from
  // what the first left there.
  const fs::path run = Root() / "run" / std::to_string(++runs_);
  fs::create_directories(run);
  WriteHostFile(run / "input", input);
  arguments.insert(arguments.end(),
                   {input_option, (run / "input").string(), "--screen", (run / "screen").string(),
                    "--trace", (run / "trace").string()});

  // The binary starts in a directory outside every drive, as a user's shell would.
  RunResult result;
  testing::ChildRun child;
  child.program = EINRICHT_BINARY;
  child.arguments = std::move(arguments);
  child.directory = run;
  child.output = child.error = run / "output";
  // Copied, not moved, so a setup once given applies to the later runs of this world too.
  child.setup = child_setup_;
  result.exit_code = testing::RunChild(child);
  result.screens = ParseScreens(ReadHostFileOrEmpty(run / "screen"));
  result.trace = TextLines(ReadHostFileOrEmpty(run / "trace"));
  result.output = ReadHostFileOrEmpty(run / "output");
  return result;
}

bool InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& expected,
             std::string& missing) {
  // `at` only moves forward: each expected line is searched for behind the match before it. An
  // empty `expected` succeeds, and `missing` is written only on failure.
  std::size_t at = 0;
  for (const std::string& line : expected) {
    while (at < lines.size() && lines[at] != line) ++at;
    if (at == lines.size()) {
      missing = line;
      return false;
    }
    // Steps past the match, so a line expected twice must occur twice: a, b, a satisfies a, a but
    // not b, b.
    ++at;
  }
  return true;
}

}  // namespace einricht::e2e

// What the benchmark areas share: the configuration, the collected timings, the table rows, and
// the helpers that make material files and time child processes; the in-process platform.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "in_process_world.h"

namespace einricht::bench {

namespace fs = std::filesystem;

struct Config {
  fs::path work;               // scratch directory; every file of the run lies below it
  fs::path einricht;           // the installer binary (the default build)
  fs::path mkpack;             // the font archive lister, used by the script installation
  fs::path script;             // the shell script that installs as the installer does
  fs::path probe;              // rss_probe, beside this program
  fs::path minimal_font_pass;  // the least program that makes a pass's font files, beside it
  fs::path copy_driver;        // one CopyOneFile in a process of its own, beside it
  fs::path self;               // this program, run again for one font pass under strace
};

// Every repetition's time, in seconds, by benchmark name; and single values by name.
struct Results {
  std::map<std::string, std::vector<double>> seconds;
  std::map<std::string, double> values;
  std::map<std::string, std::string> notes;  // what a row says instead of a figure, or beside it

  double Median(const std::string& name) const;  // 0 when the benchmark did not run
  double Value(const std::string& name) const;   // 0 when not recorded
};
Results& Collected();

// One line of the table: a figure beside its goal.
struct Row {
  std::string what;
  std::string figure;
  std::string goal;  // empty: shown for comparison only
  bool met = true;
  std::string detail;   // the absolute times behind the figure
  bool counted = true;  // false: the measurement could not be made here (says why)
};

// A benchmark of one timed run per iteration, repeated `repetitions` times; the body reports its
// own time with SetIterationTime so set-up stays outside the figure.
void Register(const std::string& name, int repetitions,
              const std::function<void(benchmark::State&)>& body);

// Seconds elapsed since `start` on the steady clock.
double SecondsSince(std::int64_t start_nanoseconds);
std::int64_t NowNanoseconds();

// A file of `size` bytes of pseudo-random data (never sparse, never all zeros).
void WriteDataFile(const fs::path& path, std::uint64_t size, std::uint64_t seed);
void AppendData(int fd, std::uint64_t size, std::uint64_t seed);
void RemoveTree(const fs::path& path);
void MakeEmptyDirectory(const fs::path& path);
// The name printf makes of `format` and `number` ("F%07d.DAT").
std::string NumberedName(const char* format, int number);
// Empty files named `format` with the numbers 1 to `count`.
void MakeEmptyFiles(const fs::path& directory, const char* format, int count);
// A fresh directory of `count` empty files, F0000001.DAT and on.
void MakeDirectoryOfEntries(const fs::path& directory, int count);
// As many repetitions of a run of `seconds_each` as fit the budget, within [fewest, most]: a
// measurement that today takes half a minute a run stays within the run's few minutes.
int RepetitionsWithin(double seconds_each, double budget_seconds, int fewest, int most);

// The host tool's path, found on PATH once (so no extra exec stands between the timer and it).
std::string Tool(const std::string& name);

struct ChildRun {
  double seconds = 0;
  int status = -1;  // exit status, or 128 + signal
};
// Runs argv[0] (a path) with the arguments, in `directory` when given, its output discarded;
// timed from spawn to reaping.
ChildRun RunChild(const std::vector<std::string>& argv, const fs::path& directory = {});
// A benchmark of one child run per iteration: `run` makes ready and runs it (RunChild's time is
// the figure); a run that ends with another status than `expected` fails it with `failure`.
void RegisterChildRuns(const std::string& name, int repetitions,
                       const std::function<ChildRun()>& run, const std::string& failure,
                       int expected = 0);

// The areas: each makes its material, registers its benchmarks and turns the results into rows.
void PrepareCopy(const Config& config);
std::vector<Row> CopyRows(const Results& results);
void PrepareFonts(const Config& config);
std::vector<Row> FontRows(const Results& results);
// `einricht_bench --font-pass DRIVE EXTENSION`: one font pass in this process and nothing else,
// for strace to count. DRIVE is the host directory that holds FONTS\PACK.DAT.
int RunOneFontPass(const fs::path& drive, const std::string& extension);
void PrepareInstallation(const Config& config);
std::vector<Row> InstallationRows(const Results& results);
std::vector<Row> MemoryRows(const Results& results);
std::vector<Row> StartupRows(const Results& results);
// Our DOS programs' directory, where nasm assembled them; empty otherwise.
fs::path DosPrograms();
void PrepareDosMirror(const Config& config);
std::vector<Row> DosMirrorRows(const Results& results);
void PrepareSearch(const Config& config);
std::vector<Row> SearchRows(const Results& results);
void PrepareLookup(const Config& config);
std::vector<Row> LookupRows(const Results& results);
void MeasureTerminal(const Config& config);
std::vector<Row> TerminalRows(const Results& results);
void MeasureTerminalSession(const Config& config);
std::vector<Row> TerminalSessionRows(const Results& results);
void PrepareDosChildren(const Config& config);
std::vector<Row> DosRows(const Results& results);
void PrepareDurable(const Config& config);
std::vector<Row> DurableRows(const Results& results);

// System calls by name, as strace -c counts them.
struct CallCount {
  double calls = 0;
  double errors = 0;
};
using CallCounts = std::map<std::string, CallCount>;
// Runs the command under `strace -f -c` with its summary in `summary`; false when the command
// failed or nothing was counted. Throws when strace is not on PATH.
bool CountSystemCalls(const std::vector<std::string>& command, const fs::path& summary,
                      CallCounts& counts);
// The calls of `full` beyond those of `baseline`, divided by `units`.
CallCounts PerUnit(const CallCounts& full, const CallCounts& baseline, double units);
double TotalCalls(const CallCounts& counts);
// The `shown` most frequent calls, "read 6.0, rename 1.0 (0.2 failing)".
std::string LargestCalls(const CallCounts& counts, std::size_t shown);

// Formatting for the table.
std::string Fixed(double value, int decimals);
std::string Milliseconds(double seconds);

}  // namespace einricht::bench

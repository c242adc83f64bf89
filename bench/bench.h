// What the benchmark areas share: the configuration, the collected timings, the table rows, and
// the helpers that make material files, time child processes and set up an in-process platform.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless/headless_console.h"
#include "platform/heap.h"
#include "platform/host/host_bios.h"
#include "platform/host/host_dos.h"
#include "platform/trace.h"

namespace einricht::bench {

namespace fs = std::filesystem;

struct Config {
  fs::path work;      // scratch directory; every file of the run lies below it
  fs::path einricht;  // the installer binary (the default build)
  fs::path mkpack;    // the font archive lister, used by the script installation
  fs::path script;    // the shell script that installs as the installer does
  fs::path probe;     // rss_probe, beside this program
};

// Every repetition's time, in seconds, by benchmark name; and single values by name.
struct Results {
  std::map<std::string, std::vector<double>> seconds;
  std::map<std::string, double> values;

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
  std::string detail;  // the absolute times behind the figure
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

// The host tool's path, found on PATH once (so no extra exec stands between the timer and it).
std::string Tool(const std::string& name);

struct ChildRun {
  double seconds = 0;
  int status = -1;  // exit status, or 128 + signal
};
// Runs argv[0] (a path) with the arguments, in `directory` when given, its output discarded;
// timed from spawn to reaping.
ChildRun RunChild(const std::vector<std::string>& argv, const fs::path& directory = {});

// The installer's platform inside this process: drives mapped to host directories, a headless
// console without keys, the host DOS and BIOS and the DOS-sized heap, installed in `platform`.
class InProcessWorld {
 public:
  InProcessWorld(const std::map<char, fs::path>& drives, const std::string& start_directory);
  ~InProcessWorld();
  InProcessWorld(const InProcessWorld&) = delete;
  InProcessWorld& operator=(const InProcessWorld&) = delete;

  // Runs fn; false with `error` naming the exit code when the program ended inside it.
  bool Run(const std::function<void()>& fn, std::string& error);
  HostDos& dos() { return *dos_; }

 private:
  std::unique_ptr<Trace> trace_;
  std::unique_ptr<HeadlessConsole> console_;
  std::unique_ptr<HostDos> dos_;
  std::unique_ptr<HostBios> bios_;
  std::unique_ptr<Heap> heap_;
};

// The areas: each makes its material, registers its benchmarks and turns the results into rows.
void PrepareCopy(const Config& config);
std::vector<Row> CopyRows(const Results& results);
void PrepareFonts(const Config& config);
std::vector<Row> FontRows(const Results& results);
void PrepareInstallation(const Config& config);
std::vector<Row> InstallationRows(const Results& results);
std::vector<Row> MemoryRows(const Results& results);
std::vector<Row> StartupRows(const Results& results);
void PrepareSearch(const Config& config);
std::vector<Row> SearchRows(const Results& results);
void MeasureTerminal(const Config& config);
std::vector<Row> TerminalRows(const Results& results);
void PrepareDosChildren(const Config& config);
std::vector<Row> DosRows(const Results& results);

// Formatting for the table.
std::string Fixed(double value, int decimals);
std::string Milliseconds(double seconds);

}  // namespace einricht::bench

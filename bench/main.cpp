// einricht_bench: makes the material, runs every benchmark with the repetitions of all of them
// interleaved (the machines are shared and noisy, so each ratio is taken within one run), and
// prints one table of the figures beside their goals.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "bench.h"

namespace einricht::bench {
namespace {

// Parses the options, lets the areas prepare, runs the registered benchmarks through one reporter
// and prints the rows made from their times. The reporter fills the store behind Collected(),
// which the row functions read afterwards, so preparing, running and printing keep that order.
// Standard output points at standard error while the areas work and is put back just before the
// table. A call with --font-pass and two more arguments leaves at once and runs a single font pass
// instead.
constexpr const char* kUsage =
    "usage: einricht_bench --einricht BINARY --mkpack BINARY --script SCRIPT [--work DIR] "
    "[benchmark flags]\n";

// Keeps every repetition's time and tells progress on standard error.
class CollectingReporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // With repetitions the library also reports aggregates such as the mean; stored here, they
      // would count as further samples in the median.
      if (run.run_type != Run::RT_Iteration) continue;
      // The bare registered name, without the suffixes the library adds for iterations or
      // repetitions, so it matches the name a row function looks up.
      const std::string name = run.run_name.function_name;
      if (run.error_occurred) {
        std::cerr << "  " << name << ": " << run.error_message << "\n";
        // A run that ended in an error leaves no sample, the remaining runs go on, and the flag
        // later turns the exit status to 1.
        failed = true;
        continue;
      }
      // With manual timing the accumulated time is what the body passed to SetIterationTime.
      const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
      Collected().seconds[name].push_back(seconds);
      std::cerr << "  " << name << " " << Milliseconds(seconds) << "\n";
    }
  }
  bool failed = false;
};

std::string Today() {
  char text[32];
  std::time_t now = std::time(nullptr);
  std::strftime(text, sizeof text, "%Y-%m-%d", std::localtime(&now));
  return text;
}

void PrintTable(const std::vector<Row>& rows) {
  std::cout
      << "einricht benchmarks, " << Today() << ", " << sysconf(_SC_NPROCESSORS_ONLN)
      << " processors online. Every figure is taken within this run, the repetitions of "
         "all measurements interleaved, medians compared. Both sides run warm: the files "
         "are in the page cache, nothing is dropped. Times of dd, cp, true, the copy driver and "
         "the script include their exec; the minimal font program times itself, as the "
         "in-process pass is timed. "
         "The larger installations and their scripts run through rss_probe alike.\n\n";
  std::cout << "| measure | figure | goal | | behind it |\n|---|---|---|---|---|\n";
  // A row without a goal gets an empty verdict. The counted flag is tested before met, so an
  // uncounted row shows neither met nor missed.
  for (const Row& row : rows) {
    std::cout << "| " << row.what << " | " << row.figure << " | "
              << (row.goal.empty() ? "(for comparison)" : row.goal) << " | "
              << (row.goal.empty() ? ""
                  : !row.counted   ? "not counted"
                  : row.met        ? "met"
                                   : "**missed**")
              << " | " << row.detail << " |\n";
  }
}

int Main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--font-pass") == 0)
    return RunOneFontPass(argv[2], argv[3]);
  Config config;
  std::vector<char*> passed{argv[0]};
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  // Placed ahead of the user's flags, so the same flag given on the command line is parsed later
  // and wins. The string must outlive Initialize, since only its pointer is passed.
  passed.push_back(interleave.data());
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> fs::path {
      if (i + 1 >= argc) throw std::runtime_error(arg + " needs a value");
      // Takes the following argument and moves the loop past it. The path is made absolute so that
      // it still holds for a child started in another directory.
      return fs::absolute(argv[++i]);
    };
    if (arg == "--einricht") {
      config.einricht = value();
    } else if (arg == "--mkpack") {
      config.mkpack = value();
    } else if (arg == "--script") {
      config.script = value();
    } else if (arg == "--work") {
      config.work = value();
    } else {
      passed.push_back(argv[i]);
    }
  }
  // The helper programs are looked for beside this executable, whatever the current directory is.
  config.self = fs::read_symlink("/proc/self/exe");
  config.probe = config.self.parent_path() / "rss_probe";
  config.minimal_font_pass = config.self.parent_path() / "minimal_font_pass";
  config.copy_driver = config.self.parent_path() / "copy_driver";
  if (config.einricht.empty() || config.mkpack.empty() || config.script.empty()) {
    std::cerr << kUsage;
    return 64;
  }
  int passed_count = static_cast<int>(passed.size());
  // Initialize removes the flags it knows and lowers the count; what remains is unknown and ends
  // the program with 64.
  benchmark::Initialize(&passed_count, passed.data());
  if (benchmark::ReportUnrecognizedArguments(passed_count, passed.data())) return 64;

  // The DOS children run in this process print to standard output as they come; the table stands
  // there alone, and what they print goes beside the progress.
  std::cout.flush();
  const int table_output = ::dup(STDOUT_FILENO);
  if (table_output < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
    throw std::runtime_error("cannot set standard output aside");
  // Remembered before work is filled in: a scratch directory made here is removed at the end, one
  // given with --work stays.
  const bool own_work = config.work.empty();
  if (own_work) {
    std::string pattern = (fs::temp_directory_path() / "einricht-bench-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern then holds the real name.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no scratch directory");
    config.work = pattern;
  }
  fs::create_directories(config.work);
  std::cerr << "einricht_bench: material in " << config.work << "\n";

  int status = 0;
  // Failures are caught here rather than in main so that the scratch directory is still removed
  // below.
  try {
    PrepareCopy(config);
    PrepareFonts(config);
    PrepareInstallation(config);
    PrepareSearch(config);
    PrepareLookup(config);
    MeasureTerminal(config);
    MeasureTerminalSession(config);
    PrepareDosChildren(config);
    PrepareDurable(config);
    PrepareDosMirror(config);

    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const Results& results = Collected();
    std::vector<Row> rows;
    // The order of this list is the order of the rows in the table.
    for (auto area :
         {CopyRows, FontRows, InstallationRows, SearchRows, LookupRows, MemoryRows, StartupRows,
          TerminalRows, TerminalSessionRows, DosRows, DurableRows, DosMirrorRows}) {
      for (Row& row : area(results)) rows.push_back(std::move(row));
    }
    // Both buffers are emptied while descriptor 1 still leads to standard error; text left in them
    // would otherwise land in the table.
    std::cout.flush();
    std::fflush(stdout);
    ::dup2(table_output, STDOUT_FILENO);
    PrintTable(rows);
    // Only failed runs count here; a missed goal shows in the table but leaves the status at 0.
    if (reporter.failed) status = 1;
  } catch (const std::exception& failure) {
    std::cerr << "einricht_bench: " << failure.what() << "\n";
    status = 1;
  }
  if (own_work) RemoveTree(config.work);
  return status;
}

}  // namespace
}  // namespace einricht::bench

int main(int argc, char** argv) {
  // Catches what is thrown before the inner try, such as an option without its value.
  try {
    return einricht::bench::Main(argc, argv);
  } catch (const std::exception& failure) {
    std::cerr << "einricht_bench: " << failure.what() << "\n";
    return 64;
  }
}

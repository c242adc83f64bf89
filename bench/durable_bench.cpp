// What durable success costs: the disk reset (syncfs) before the closing message, timed inside a
// whole installation of the demo world by strace, and after a file of 512 MiB written as a copy
// writes it.
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <stdexcept>

#include "bench.h"
#include "demo/demo_world.h"

namespace einricht::bench {
namespace {

constexpr int kInstallRepetitions = 9;
constexpr std::uint64_t kLargeFile = std::uint64_t{512} << 20;
constexpr const char* kInstallKeys = "<Return> <Return> <Esc> <Return>\n";

struct DurablePaths {
  fs::path diskette, installed, keys, syscalls;
};

std::vector<std::string> InstallArguments(const Config& config, const DurablePaths& paths) {
  return {config.einricht.string(),
          "--drive",
          "A=" + paths.diskette.string(),
          "--drive",
          "C=" + paths.installed.string(),
          "--cd",
          "A:\\",
          "--program",
          "A:\\EINRICHT.EXE",
          "--keys",
          paths.keys.string()};
}

// The seconds the installation spent in syncfs, as strace -T times each call.
double SyncSeconds(const Config& config, const DurablePaths& paths) {
  MakeEmptyDirectory(paths.installed);
  std::vector<std::string> traced = {Tool("strace"),         "-f", "-T", "-e", "trace=syncfs", "-o",
                                     paths.syscalls.string()};
  for (const std::string& argument : InstallArguments(config, paths)) traced.push_back(argument);
  if (RunChild(traced).status != 0) throw std::runtime_error("the traced installation failed");
  std::ifstream calls(paths.syscalls);
  const std::regex timed(R"(syncfs\(.*\)\s+=\s+0\s+<([0-9.]+)>)");
  double seconds = 0;
  int count = 0;
  for (std::string line; std::getline(calls, line);) {
    std::smatch match;
    if (std::regex_search(line, match, timed)) {
      seconds += std::stod(match[1]);
      ++count;
    }
  }
  if (count == 0) throw std::runtime_error("the installation made no syncfs");
  return seconds;
}

}  // namespace

void PrepareDurable(const Config& config) {
  const fs::path root = config.work / "durable";
  const DurablePaths paths{root / "world" / "A", root / "world" / "C", root / "keys",
                           root / "syscalls"};
  std::string error;
  if (!CreateDemoWorld(root / "world", error)) throw std::runtime_error("demo world: " + error);
  std::ofstream(paths.keys) << kInstallKeys;
  // A few traced runs: the median of what the disk reset costs inside an installation.
  std::vector<double> syncs;
  for (int i = 0; i < 5; ++i) syncs.push_back(SyncSeconds(config, paths));
  std::sort(syncs.begin(), syncs.end());
  Collected().values["durable/syncfs"] = syncs[syncs.size() / 2];

  RegisterChildRuns(
      "durable/install", kInstallRepetitions,
      [=] {
        MakeEmptyDirectory(paths.installed);
        return RunChild(InstallArguments(config, paths));
      },
      "the installation failed");

  // A large file as a copy leaves it: written, not yet on the disk; then its disk reset.
  const fs::path large = root / "large";
  fs::create_directories(large);
  Register("durable/large-syncfs", 3, [=](benchmark::State& state) {
    for (auto _ : state) {
      WriteDataFile(large / "GROSS.DAT", kLargeFile, 7);
      const int directory = ::open(large.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      const std::int64_t start = NowNanoseconds();
      const int synced = ::syncfs(directory);
      state.SetIterationTime(SecondsSince(start));
      ::close(directory);
      if (synced != 0) state.SkipWithError("syncfs failed");
    }
  });
}

std::vector<Row> DurableRows(const Results& results) {
  std::vector<Row> rows;
  const double install = results.Median("durable/install");
  const double sync = results.Value("durable/syncfs");
  if (install > 0 && sync > 0 && sync < install) {
    const double ratio = install / (install - sync);
    rows.push_back({"11 durable demo installation / the same without its disk reset",
                    Fixed(ratio, 2) + " x the time", "<= 1.10", ratio <= 1.1,
                    "installation " + Milliseconds(install) + ", of it syncfs " +
                        Milliseconds(sync) + " (strace -T)"});
  }
  if (const double large = results.Median("durable/large-syncfs"); large > 0) {
    rows.push_back({"11 disk reset after a 512 MiB file is written", Milliseconds(large), "", true,
                    "what mend 11 adds to an installation that copies 512 MiB"});
  }
  return rows;
}

}  // namespace einricht::bench

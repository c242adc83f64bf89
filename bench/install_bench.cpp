// A whole installation of the demo world by the real binary, headless on the virtual clock,
// beside a shell script doing the same copies and child runs; its peak memory; and the start-up
// from exec to the first screen.
#include <algorithm>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>

#include "bench.h"
#include "demo/demo_world.h"

namespace einricht::bench {
namespace {

constexpr int kInstallRepetitions = 15;
constexpr int kStartupRepetitions = 41;
// Welcome, the path as offered, the first printer type, the list left, the summary accepted.
constexpr const char* kInstallKeys = "<Return> <Return> <Esc> <Return>\n";
constexpr int kKeyScriptRanOut = 65;
constexpr int kMemoryRuns = 3;

struct Paths {
  fs::path diskette, installed, scripted, keys, no_keys, screen, trace;
};

Paths PathsBelow(const fs::path& work) {
  const fs::path root = work / "install";
  return {root / "demo" / "A", root / "C",          root / "S",        root / "keys",
          root / "no-keys",    root / "screen.txt", root / "trace.txt"};
}

std::vector<std::string> InstallerArguments(const Config& config, const Paths& paths,
                                            const fs::path& keys) {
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
          keys.string(),
          "--screen",
          paths.screen.string(),
          "--trace",
          paths.trace.string()};
}

ChildRun Install(const Config& config, const Paths& paths) {
  MakeEmptyDirectory(paths.installed);
  RemoveTree(paths.trace);
  return RunChild(InstallerArguments(config, paths, paths.keys));
}

ChildRun InstallByScript(const Config& config, const Paths& paths) {
  MakeEmptyDirectory(paths.scripted);
  return RunChild({Tool("sh"), config.script.string(), paths.diskette.string(),
                   paths.scripted.string(), config.mkpack.string()});
}

// Every entry below a directory with its type and size, to tell that both ways installed alike.
std::set<std::string> Listing(const fs::path& root) {
  std::set<std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string line = entry.path().lexically_relative(root).string();
    line += entry.is_directory() ? " dir" : " " + std::to_string(entry.file_size());
    entries.insert(line);
  }
  return entries;
}

// The largest peak of a few runs of the command, measured from the small probe process.
void RecordPeakMemory(
    const Config& config, const std::string& name, const std::vector<std::string>& command,
    int runs, const std::function<void()>& before_each = [] {}) {
  const fs::path figure = config.work / "install" / "peak";
  std::vector<std::string> probed{config.probe.string(), figure.string()};
  probed.insert(probed.end(), command.begin(), command.end());
  double& held = Collected().values[name];
  for (int i = 0; i < runs; ++i) {
    before_each();
    RunChild(probed);
    long kib = 0;
    std::ifstream(figure) >> kib;
    held = std::max(held, static_cast<double>(kib));
  }
}

}  // namespace

void PrepareInstallation(const Config& config) {
  const Paths paths = PathsBelow(config.work);
  std::string error;
  if (!CreateDemoWorld(paths.diskette.parent_path(), error))
    throw std::runtime_error("demo world: " + error);
  std::ofstream(paths.keys) << kInstallKeys;
  std::ofstream(paths.no_keys) << "";

  // Once each beforehand: both must install the same tree.
  const ChildRun installed = Install(config, paths);
  if (installed.status != 0) throw std::runtime_error("the installation failed");
  const ChildRun scripted = InstallByScript(config, paths);
  if (scripted.status != 0) throw std::runtime_error("the script installation failed");
  if (Listing(paths.installed) != Listing(paths.scripted))
    throw std::runtime_error("the script does not install what the installer installs");

  RecordPeakMemory(config, "memory/install", InstallerArguments(config, paths, paths.keys),
                   kMemoryRuns, [&] { MakeEmptyDirectory(paths.installed); });
  RecordPeakMemory(config, "memory/startup", InstallerArguments(config, paths, paths.no_keys),
                   kMemoryRuns);
  RecordPeakMemory(config, "memory/floor", {Tool("true")}, 1);

  Register("install/einricht", kInstallRepetitions, [=](benchmark::State& state) {
    for (auto _ : state) {
      ChildRun run = Install(config, paths);
      state.SetIterationTime(run.seconds);
      if (run.status != 0) state.SkipWithError("the installation failed");
    }
  });
  Register("install/script", kInstallRepetitions, [=](benchmark::State& state) {
    for (auto _ : state) {
      ChildRun run = InstallByScript(config, paths);
      state.SetIterationTime(run.seconds);
      if (run.status != 0) state.SkipWithError("the script installation failed");
    }
  });
  Register("startup/einricht", kStartupRepetitions, [=](benchmark::State& state) {
    for (auto _ : state) {
      ChildRun run = RunChild(InstallerArguments(config, paths, paths.no_keys));
      state.SetIterationTime(run.seconds);
      if (run.status != kKeyScriptRanOut) state.SkipWithError("no key wait reached");
    }
  });
  Register("startup/true", kStartupRepetitions, [=](benchmark::State& state) {
    for (auto _ : state) {
      ChildRun run = RunChild({Tool("true")});
      state.SetIterationTime(run.seconds);
    }
  });
}

std::vector<Row> InstallationRows(const Results& results) {
  const double own = results.Median("install/einricht");
  const double script = results.Median("install/script");
  if (own <= 0 || script <= 0) return {};
  const double ratio = own / script;
  return {{"3 whole installation (demo world, virtual clock) / sh script with cp",
           Fixed(ratio, 2) + " x the script's time", "<= 1.50", ratio <= 1.5,
           "installer " + Milliseconds(own) + ", script " + Milliseconds(script)}};
}

std::vector<Row> MemoryRows(const Results& results) {
  const double mib = results.Value("memory/install") / 1024;
  if (mib <= 0) return {};
  return {{"5 peak resident memory of a whole installation (default build)", Fixed(mib, 1) + " MiB",
           "<= 8 MiB", mib <= 8,
           "at the first screen " + Fixed(results.Value("memory/startup") / 1024, 1) +
               " MiB; the probe's floor (true) " + Fixed(results.Value("memory/floor") / 1024, 1) +
               " MiB"}};
}

std::vector<Row> StartupRows(const Results& results) {
  const double own = results.Median("startup/einricht");
  const double reference = results.Median("startup/true");
  if (own <= 0) return {};
  return {{"6 start-up, exec to the first key wait (headless)", Milliseconds(own), "<= 20 ms",
           own <= 0.020,
           "exec of true " + Milliseconds(reference) + ", so " +
               Fixed(reference > 0 ? own / reference : 0, 1) + " x a bare exec"}};
}

}  // namespace einricht::bench

// A whole installation of the demo world by the real binary, headless on the virtual clock,
// beside a shell script doing the same copies and child runs; its peak memory; and the start-up
// from exec to the first screen.
#include <algorithm>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>

#include "bench.h"
#include "installer/demo_world.h"

namespace einricht::bench {
namespace {

constexpr int kInstallRepetitions = 15;
constexpr int kStartupRepetitions = 41;
// Welcome, the path as offered, the first printer type, the list left, the summary accepted.
constexpr const char* kInstallKeys = "<Return> <Return> <Esc> <Return>\n";
constexpr int kKeyScriptRanOut = 65;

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

void RecordMaximum(const std::string& name, double value) {
  double& held = Collected().values[name];
  held = std::max(held, value);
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

  Register("install/einricht", kInstallRepetitions, [=](benchmark::State& state) {
    for (auto _ : state) {
      ChildRun run = Install(config, paths);
      state.SetIterationTime(run.seconds);
      RecordMaximum("install/max_rss_kib", static_cast<double>(run.max_rss_kib));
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
      RecordMaximum("startup/max_rss_kib", static_cast<double>(run.max_rss_kib));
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
  const double kib = results.Value("install/max_rss_kib");
  if (kib <= 0) return {};
  const double mib = kib / 1024;
  return {
      {"5 peak resident memory of a whole installation", Fixed(mib, 1) + " MiB", "<= 8 MiB",
       mib <= 8,
       "at the first screen " + Fixed(results.Value("startup/max_rss_kib") / 1024, 1) + " MiB"}};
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

// A whole installation of the demo world by the real binary, headless on the virtual clock,
// beside a shell script doing the same copies and child runs, and from a diskette image of the
// same files; its peak memory; and the start-up from exec to the first screen.
#include <unistd.h>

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
  fs::path diskette, installed, scripted, keys, no_keys, screen, trace, image;
};

Paths PathsBelow(const fs::path& work) {
  const fs::path root = work / "install";
  return {root / "demo" / "A", root / "C",          root / "S",         root / "keys",
          root / "no-keys",    root / "screen.txt", root / "trace.txt", root / "talvek.img"};
}

// A 1.44 MB image of the diskette directory (mkfs.fat, mmd, mcopy), each level in name order as
// the directory drive lists it; false when a tool is missing or fails.
bool MakeDisketteImage(const fs::path& directory, const fs::path& image) {
  std::string mkfs;
  for (const char* candidate : {"/usr/sbin/mkfs.fat", "/sbin/mkfs.fat"})
    if (::access(candidate, X_OK) == 0) mkfs = candidate;
  if (mkfs.empty()) return false;
  std::string mmd, mcopy;
  try {
    mmd = Tool("mmd");
    mcopy = Tool("mcopy");
  } catch (const std::runtime_error&) {
    return false;
  }
  RemoveTree(image);
  if (RunChild({mkfs, "-C", image.string(), "1440"}).status != 0) return false;
  std::set<std::string> directories, files;
  for (const auto& entry : fs::recursive_directory_iterator(directory)) {
    const std::string relative = entry.path().lexically_relative(directory).generic_string();
    if (relative.front() == '.') continue;  // names DOS does not see
    (entry.is_directory() ? directories : files).insert(relative);
  }
  for (const std::string& relative : directories)
    if (RunChild({mmd, "-i", image.string(), "::/" + relative}).status != 0) return false;
  for (const std::string& relative : files) {
    if (RunChild({mcopy, "-i", image.string(), (directory / relative).string(), "::/" + relative})
            .status != 0)
      return false;
  }
  return true;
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

ChildRun InstallFromImage(const Config& config, const Paths& paths) {
  MakeEmptyDirectory(paths.installed);
  RemoveTree(paths.trace);
  std::vector<std::string> arguments = InstallerArguments(config, paths, paths.keys);
  arguments[2] = "A=" + paths.image.string();
  return RunChild(arguments);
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
  const bool image = MakeDisketteImage(paths.diskette, paths.image);
  if (image) {
    if (InstallFromImage(config, paths).status != 0)
      throw std::runtime_error("the installation from the image failed");
    if (Listing(paths.installed) != Listing(paths.scripted))
      throw std::runtime_error("the image does not install what the directory installs");
  }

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
  if (image) {
    Register("install/image", kInstallRepetitions, [=](benchmark::State& state) {
      for (auto _ : state) {
        ChildRun run = InstallFromImage(config, paths);
        state.SetIterationTime(run.seconds);
        if (run.status != 0) state.SkipWithError("the installation from the image failed");
      }
    });
  }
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
  std::vector<Row> rows = {{"3 whole installation (demo world, virtual clock) / sh script with cp",
                            Fixed(ratio, 2) + " x the script's time", "<= 1.50", ratio <= 1.5,
                            "installer " + Milliseconds(own) + ", script " + Milliseconds(script)}};
  const double image = results.Median("install/image");
  if (image > 0) {
    const double image_ratio = image / own;
    rows.push_back({"3b the same installation from a 1.44 MB FAT12 image / from the directory",
                    Fixed(image_ratio, 2) + " x the directory's time", "<= 1.30",
                    image_ratio <= 1.3,
                    "image " + Milliseconds(image) + ", directory " + Milliseconds(own)});
  } else {
    rows.push_back({"3b the same installation from a 1.44 MB FAT12 image / from the directory",
                    "not run", "<= 1.30", false, "mkfs.fat, mmd or mcopy is missing"});
  }
  return rows;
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

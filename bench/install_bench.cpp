// Whole installations by the real binary, headless on the virtual clock, beside a shell script
// doing the same copies and child runs: the demo world, a diskette with 5,000 more small files
// in one group, a hard disk whose root holds 10,000 other entries, and 100 users against 10
// (with tools that do nothing); the demo world from a diskette image of its files; the peak
// memory; and the start-up from exec to the first screen.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>

#include "bench.h"
#include "demo/demo_world.h"

namespace einricht::bench {
namespace {

constexpr int kInstallRepetitions = 15;
// Answers against keys is a goal of 5 %: more repetitions of both, so noise does not decide it.
constexpr int kAnsweredRepetitions = 41;
constexpr int kStartupRepetitions = 41;
// Welcome, the path as offered, the first printer type, the list left, the summary accepted.
constexpr const char* kInstallKeys = "<Return> <Return> <Esc> <Return>\n";
// The same installation by its answers.
constexpr const char* kInstallAnswers = "path = C:\\TALVEK\nprinters = 1\n";
constexpr int kKeyScriptRanOut = 65;
constexpr int kWrongOption = 64;
constexpr int kMemoryRuns = 3;

// The larger installations take their repetitions from the time of their first run, so that
// one that takes half a minute today keeps the whole run within a few minutes.
constexpr double kLargeBudgetSeconds = 40;
constexpr int kLargeFewest = 3;

constexpr int kBulkFiles = 5000;
constexpr const char* kBulkGroup = "TALVEK/TEXTE";
constexpr const char* kBulkName = "T%04d.TXT";
constexpr int kRootFillers = 10000;
constexpr const char* kFillerName = "R%07d.DAT";
constexpr int kFewUsers = 10, kManyUsers = 100;

struct Paths {
  fs::path root, diskette, installed, scripted, keys, no_keys, screen, trace, image, answers;
};

Paths PathsBelow(const fs::path& work) {
  const fs::path root = work / "install";
  return {root,
          root / "demo" / "A",
          root / "C",
          root / "S",
          root / "keys",
          root / "no-keys",
          root / "screen.txt",
          root / "trace.txt",
          root / "talvek.img",
          root / "answers"};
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
                                            const fs::path& diskette, const fs::path& hard_disk,
                                            const fs::path& keys) {
  return {config.einricht.string(),
          "--drive",
          "A=" + diskette.string(),
          "--drive",
          "C=" + hard_disk.string(),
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

std::vector<std::string> InstallerArguments(const Config& config, const Paths& paths,
                                            const fs::path& keys) {
  return InstallerArguments(config, paths, paths.diskette, paths.installed, keys);
}

std::vector<std::string> ScriptArguments(const Config& config, const fs::path& diskette,
                                         const fs::path& hard_disk) {
  return {Tool("sh"), config.script.string(), diskette.string(), hard_disk.string(),
          config.mkpack.string()};
}

ChildRun Install(const Config& config, const Paths& paths) {
  MakeEmptyDirectory(paths.installed);
  RemoveTree(paths.trace);
  return RunChild(InstallerArguments(config, paths, paths.keys));
}

// As Install, with the answers file in place of the key script.
ChildRun InstallFromAnswers(const Config& config, const Paths& paths) {
  MakeEmptyDirectory(paths.installed);
  RemoveTree(paths.trace);
  std::vector<std::string> command = InstallerArguments(config, paths, paths.answers);
  std::replace(command.begin(), command.end(), std::string("--keys"), std::string("--answers"));
  return RunChild(command);
}

ChildRun InstallFromImage(const Config& config, const Paths& paths) {
  MakeEmptyDirectory(paths.installed);
  RemoveTree(paths.trace);
  return RunChild(InstallerArguments(config, paths, paths.image, paths.installed, paths.keys));
}

ChildRun InstallByScript(const Config& config, const Paths& paths) {
  MakeEmptyDirectory(paths.scripted);
  return RunChild(ScriptArguments(config, paths.diskette, paths.scripted));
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

// A run through rss_probe: its time and status, and the child's peak kept in `peak_name` (the
// largest of its runs). The probe is small, so the peak is the child's own.
ChildRun ProbedRun(const Config& config, const std::vector<std::string>& command,
                   const std::string& peak_name) {
  const fs::path figure = config.work / "install" / "probed-peak";
  std::vector<std::string> probed{config.probe.string(), figure.string()};
  probed.insert(probed.end(), command.begin(), command.end());
  const ChildRun run = RunChild(probed);
  long kib = 0;
  std::ifstream(figure) >> kib;
  double& held = Collected().values[peak_name];
  held = std::max(held, static_cast<double>(kib));
  return run;
}

// The largest peak of a few runs of the command.
void RecordPeakMemory(
    const Config& config, const std::string& name, const std::vector<std::string>& command,
    int runs, const std::function<void()>& before_each = [] {}) {
  for (int i = 0; i < runs; ++i) {
    before_each();
    ProbedRun(config, command, name);
  }
}

bool IsFillerName(const std::string& name) {
  int number = 0;
  return std::sscanf(name.c_str(), "R%7d", &number) == 1 && number >= 1 && number <= kRootFillers &&
         NumberedName(kFillerName, number) == name;
}

// A hard disk as it was before an installation: empty, or holding the other entries only.
void ResetHardDisk(const fs::path& hard_disk, int fillers) {
  if (fillers == 0) return MakeEmptyDirectory(hard_disk);
  fs::create_directories(hard_disk);
  std::vector<fs::path> installed;
  int kept = 0;
  for (const auto& entry : fs::directory_iterator(hard_disk)) {
    if (IsFillerName(entry.path().filename().string())) {
      ++kept;
    } else {
      installed.push_back(entry.path());
    }
  }
  for (const fs::path& path : installed) RemoveTree(path);
  if (kept != fillers) MakeEmptyFiles(hard_disk, kFillerName, fillers);
}

// An installation beside the script on a world of its own; both run through rss_probe, so the
// probe's fork and exec weigh on both alike and every run of the installer gives its peak.
struct Scenario {
  std::string name;  // the benchmarks are NAME/einricht and NAME/script
  fs::path diskette, installed, scripted;
  int fillers = 0;  // other entries in the hard disk's root
};

ChildRun InstallScenario(const Config& config, const Paths& paths, const Scenario& scenario) {
  ResetHardDisk(scenario.installed, scenario.fillers);
  RemoveTree(paths.trace);
  return ProbedRun(
      config, InstallerArguments(config, paths, scenario.diskette, scenario.installed, paths.keys),
      "memory/" + scenario.name);
}

ChildRun ScriptScenario(const Config& config, const Scenario& scenario) {
  ResetHardDisk(scenario.scripted, scenario.fillers);
  return ProbedRun(config, ScriptArguments(config, scenario.diskette, scenario.scripted),
                   "memory/" + scenario.name + "-script");
}

void PrepareScenario(const Config& config, const Paths& paths, const Scenario& scenario) {
  const ChildRun installed = InstallScenario(config, paths, scenario);
  if (installed.status != 0)
    throw std::runtime_error("the installation of " + scenario.name + " failed");
  const ChildRun scripted = ScriptScenario(config, scenario);
  if (scripted.status != 0)
    throw std::runtime_error("the script installation of " + scenario.name + " failed");
  if (Listing(scenario.installed) != Listing(scenario.scripted))
    throw std::runtime_error("the script does not install what the installer installs in " +
                             scenario.name);
  const int repetitions =
      RepetitionsWithin(installed.seconds, kLargeBudgetSeconds, kLargeFewest, kInstallRepetitions);
  RegisterChildRuns(
      scenario.name + "/einricht", repetitions,
      [=] { return InstallScenario(config, paths, scenario); }, "the installation failed");
  RegisterChildRuns(
      scenario.name + "/script", repetitions, [=] { return ScriptScenario(config, scenario); },
      "the script installation failed");
}

Scenario BulkScenario(const Paths& paths) {
  const fs::path world = paths.root / "bulk";
  std::string error;
  if (!CreateDemoWorld(world, error)) throw std::runtime_error("demo world: " + error);
  const fs::path group = world / "A" / kBulkGroup;
  for (int i = 1; i <= kBulkFiles; ++i)
    WriteDataFile(group / NumberedName(kBulkName, i), 200 + (i * 7919) % 3800, i);
  return {"install-bulk", world / "A", paths.root / "bulk-C", paths.root / "bulk-S", 0};
}

Scenario CrowdedRootScenario(const Paths& paths) {
  return {"install-crowded", paths.diskette, paths.root / "crowded-C", paths.root / "crowded-S",
          kRootFillers};
}

std::string UsersName(int users) {
  return "users/" + std::to_string(users);
}

fs::path UsersWorld(const Paths& paths) {
  return paths.root / "users";
}

fs::path UsersHardDisk(const Paths& paths) {
  return UsersWorld(paths) / "C";
}

// The demo world whose archive TK.EXE leaves the configuration and font tools as programs that
// do nothing (copies of true): the users row measures the setup's per-user work, not the demo's
// shell stand-ins, which start a few processes each.
void MakeUsersWorld(const Paths& paths) {
  const fs::path world = UsersWorld(paths);
  RemoveTree(world);
  std::string error;
  if (!CreateDemoWorld(world, error)) throw std::runtime_error("demo world: " + error);
  const std::string nothing = Tool("true");
  if (nothing.find('\'') != std::string::npos)
    throw std::runtime_error("cannot quote " + nothing + " for the shell");
  std::ofstream(world / "A" / "TALVEK" / "TK.EXE", std::ios::app)
      << "cp '" << nothing << "' ANLAGE.EXE && cp '" << nothing << "' TYPSTART.EXE\n";
}

ChildRun InstallForUsers(const Config& config, const Paths& paths, int users) {
  MakeEmptyDirectory(UsersHardDisk(paths));
  RemoveTree(paths.trace);
  std::vector<std::string> command =
      InstallerArguments(config, paths, UsersWorld(paths) / "A", UsersHardDisk(paths), paths.keys);
  command.insert(command.end(), {"--users", std::to_string(users)});
  return RunChild(command);
}

// The users are a host option another change brings; until the binary takes it, the row says so.
void PrepareUsers(const Config& config, const Paths& paths) {
  MakeUsersWorld(paths);
  double slowest = 0;
  for (int users : {kFewUsers, kManyUsers}) {
    const ChildRun run = InstallForUsers(config, paths, users);
    if (run.status == kWrongOption) {
      Collected().notes["users/missing"] = "needs --users";
      return;
    }
    if (run.status != 0) {
      Collected().notes["users/missing"] = "the installation with --users " +
                                           std::to_string(users) + " ended with exit " +
                                           std::to_string(run.status);
      return;
    }
    const fs::path tool = UsersHardDisk(paths) / "TALVEK" / "ANLAGE.EXE";
    if (!fs::exists(tool) || fs::file_size(tool) != fs::file_size(Tool("true")))
      throw std::runtime_error("the users' installation did not get the tools that do nothing");
    slowest = std::max(slowest, run.seconds);
  }
  const int repetitions =
      RepetitionsWithin(slowest, kLargeBudgetSeconds, kLargeFewest, kInstallRepetitions);
  for (int users : {kFewUsers, kManyUsers}) {
    RegisterChildRuns(
        UsersName(users), repetitions, [=] { return InstallForUsers(config, paths, users); },
        "the installation for the users failed");
  }
}

Row ScenarioRow(const Results& results, const std::string& name, const std::string& what) {
  const double own = results.Median(name + "/einricht");
  const double script = results.Median(name + "/script");
  const double ratio = script > 0 ? own / script : 0;
  return {what, Fixed(ratio, 2) + " x the script's time", "<= 1.50", ratio <= 1.5,
          "installer " + Milliseconds(own) + ", script " + Milliseconds(script)};
}

}  // namespace

void PrepareInstallation(const Config& config) {
  const Paths paths = PathsBelow(config.work);
  std::string error;
  if (!CreateDemoWorld(paths.diskette.parent_path(), error))
    throw std::runtime_error("demo world: " + error);
  std::ofstream(paths.keys) << kInstallKeys;
  std::ofstream(paths.no_keys) << "";
  std::ofstream(paths.answers) << kInstallAnswers;

  // Once each beforehand: both must install the same tree.
  const ChildRun installed = Install(config, paths);
  if (installed.status != 0) throw std::runtime_error("the installation failed");
  const ChildRun scripted = InstallByScript(config, paths);
  if (scripted.status != 0) throw std::runtime_error("the script installation failed");
  if (Listing(paths.installed) != Listing(paths.scripted))
    throw std::runtime_error("the script does not install what the installer installs");
  if (InstallFromAnswers(config, paths).status != 0)
    throw std::runtime_error("the installation from answers failed");
  if (Listing(paths.installed) != Listing(paths.scripted))
    throw std::runtime_error("the answers do not install what the key script installs");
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

  RegisterChildRuns(
      "install/einricht", kAnsweredRepetitions, [=] { return Install(config, paths); },
      "the installation failed");
  RegisterChildRuns(
      "install/script", kInstallRepetitions, [=] { return InstallByScript(config, paths); },
      "the script installation failed");
  RegisterChildRuns(
      "install/answers", kAnsweredRepetitions, [=] { return InstallFromAnswers(config, paths); },
      "the installation from answers failed");
  if (image) {
    RegisterChildRuns(
        "install/image", kInstallRepetitions, [=] { return InstallFromImage(config, paths); },
        "the installation from the image failed");
  }
  RegisterChildRuns(
      "startup/einricht", kStartupRepetitions,
      [=] { return RunChild(InstallerArguments(config, paths, paths.no_keys)); },
      "no key wait reached", kKeyScriptRanOut);
  RegisterChildRuns(
      "startup/true", kStartupRepetitions, [=] { return RunChild({Tool("true")}); }, "true failed");

  PrepareScenario(config, paths, BulkScenario(paths));
  PrepareScenario(config, paths, CrowdedRootScenario(paths));
  PrepareUsers(config, paths);
}

std::vector<Row> InstallationRows(const Results& results) {
  std::vector<Row> rows;
  const double own = results.Median("install/einricht");
  const double script = results.Median("install/script");
  if (own > 0 && script > 0) {
    const double ratio = own / script;
    rows.push_back({"3 whole installation (demo world, virtual clock) / sh script with cp",
                    Fixed(ratio, 2) + " x the script's time", "<= 1.50", ratio <= 1.5,
                    "installer " + Milliseconds(own) + ", script " + Milliseconds(script)});
  }
  if (results.Median("install-bulk/einricht") > 0) {
    rows.push_back(ScenarioRow(results, "install-bulk",
                               "3 diskette with 5,000 more small files in TEXTE\\ / the script"));
  }
  if (results.Median("install-crowded/einricht") > 0) {
    rows.push_back(ScenarioRow(results, "install-crowded",
                               "3 C:\\ root holding 10,000 other entries / the script"));
  }
  const std::string users_what =
      "3 installation for 100 users / for 10 (--users), the tools doing nothing (true)";
  if (auto missing = results.notes.find("users/missing"); missing != results.notes.end()) {
    rows.push_back({users_what, missing->second, "<= 11.00", false, "", false});
  } else if (const double few = results.Median(UsersName(kFewUsers)); few > 0) {
    const double many = results.Median(UsersName(kManyUsers));
    const double ratio = many / few;
    rows.push_back({users_what, Fixed(ratio, 2) + " x the time", "<= 11.00", ratio <= 11,
                    "10 users " + Milliseconds(few) + ", 100 users " + Milliseconds(many)});
  }
  if (const double answered = results.Median("install/answers"); answered > 0 && own > 0) {
    const double ratio = answered / own;
    rows.push_back({"3 the demo installation from an answers file / from its key script",
                    Fixed(ratio, 2) + " x the key script's time", "<= 1.05", ratio <= 1.05,
                    "answers " + Milliseconds(answered) + ", key script " + Milliseconds(own)});
  }
  if (const double image = results.Median("install/image"); image > 0 && own > 0) {
    const double ratio = image / own;
    rows.push_back({"3 the demo installation from a 1.44 MB FAT12 image / from the directory",
                    Fixed(ratio, 2) + " x the directory's time", "<= 1.30", ratio <= 1.3,
                    "image " + Milliseconds(image) + ", directory " + Milliseconds(own)});
  } else if (own > 0) {
    rows.push_back({"3 the demo installation from a 1.44 MB FAT12 image / from the directory",
                    "not run", "<= 1.30", false, "mkfs.fat, mmd or mcopy is missing", false});
  }
  return rows;
}

std::vector<Row> MemoryRows(const Results& results) {
  std::vector<Row> rows;
  if (const double mib = results.Value("memory/install") / 1024; mib > 0) {
    rows.push_back({"5 peak resident memory of a whole installation (default build)",
                    Fixed(mib, 1) + " MiB", "<= 8 MiB", mib <= 8,
                    "at the first screen " + Fixed(results.Value("memory/startup") / 1024, 1) +
                        " MiB; the probe's floor (true) " +
                        Fixed(results.Value("memory/floor") / 1024, 1) + " MiB"});
  }
  if (const double mib = results.Value("memory/install-bulk") / 1024; mib > 0) {
    rows.push_back({"5 peak resident memory, diskette with 5,000 more small files",
                    Fixed(mib, 1) + " MiB", "<= 8 MiB", mib <= 8,
                    "the largest of all its runs; the script's largest process " +
                        Fixed(results.Value("memory/install-bulk-script") / 1024, 1) + " MiB"});
  }
  return rows;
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

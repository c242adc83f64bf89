// DOS children: one that does nothing, run by the host DOS through DOSBox, beside a host child
// that does nothing; and a whole installation of the DOS demo world by the real binary.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include "bench.h"
#include "demo/dos_demo_world.h"

namespace einricht::bench {
namespace {

constexpr int kChildRepetitions = 9;
constexpr int kInstallRepetitions = 5;
constexpr const char* kInstallKeys = "<Return> <Return> <Esc> <Return>\n";

bool DosBoxOnPath() {
  try {
    Tool("dosbox");
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

// One RunProgram of `program` in a world of its own, timed around the call.
void RegisterChild(const std::string& name, const fs::path& drive, const std::string& program,
                   bool sandbox = true, const fs::path& name_view = {}) {
  Register(name, kChildRepetitions, [=](benchmark::State& state) {
    InProcessWorld world({{'C', drive}}, "C:\\", sandbox, 600, name_view);
    for (auto _ : state) {
      const std::int64_t start = NowNanoseconds();
      const int code = world.dos().RunProgram(program, "");
      state.SetIterationTime(SecondsSince(start));
      if (code != 0) state.SkipWithError("the child did not run");
    }
  });
}

long StatusKib(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
  }
  return 0;
}

// How much our resident memory grows while a DOS program writes 600 KB to its output (what the
// agent's serial line carries in about a minute),
// which goes to standard output (here /dev/null): the peak is reset first, then read.
double FloodGrowthKib(const fs::path& drive) {
  InProcessWorld world({{'C', drive}}, "C:\\");
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ::dup2(null, STDOUT_FILENO);
  std::ofstream("/proc/self/clear_refs") << "5";
  const long before = StatusKib("VmRSS:");
  const int code = world.dos().RunProgram("C:\\FLOOD.COM", "");
  const long peak = StatusKib("VmHWM:");
  std::fflush(stdout);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ::close(null);
  if (code != 0) throw std::runtime_error("FLOOD.COM did not run");
  return static_cast<double>(peak - before);
}

}  // namespace

fs::path DosPrograms() {
#ifdef EINRICHT_DOS_PROGRAMS_DIR
  return EINRICHT_DOS_PROGRAMS_DIR;
#else
  return {};
#endif
}

void PrepareDosChildren(const Config& config) {
  if (DosPrograms().empty() || !DosBoxOnPath()) {
    std::cerr << "einricht_bench: no DOS children measured ("
              << (DosPrograms().empty() ? "nasm was missing at build time" : "dosbox is missing")
              << ")\n";
    return;
  }
  const fs::path root = config.work / "dos";
  const fs::path drive = root / "children";
  fs::create_directories(drive);
  fs::copy_file(DosPrograms() / "NOTHING.COM", drive / "NOTHING.COM",
                fs::copy_options::overwrite_existing);
  fs::copy_file(Tool("true"), drive / "TRUE.EXE", fs::copy_options::overwrite_existing);
  RegisterChild("dos/child", drive, "C:\\NOTHING.COM");
  RegisterChild("dos/host-child", drive, "C:\\TRUE.EXE");
  RegisterChild("dos/child-unconfined", drive, "C:\\NOTHING.COM", false);
  const fs::path view = config.einricht.parent_path() / "einricht-dos-view";
  // The same child in C:\MÜLLER through the name view, and in C:\TALVEK mounted directly.
  if (fs::exists(view)) {
    const fs::path viewed = root / "viewed";
    fs::create_directories(viewed / "TALVEK");
    fs::create_directories(viewed / "MÜLLER");
    for (const fs::path& directory : {viewed / "TALVEK", viewed / "MÜLLER"}) {
      fs::copy_file(DosPrograms() / "NOTHING.COM", directory / "NOTHING.COM",
                    fs::copy_options::overwrite_existing);
    }
    RegisterChild("dos/child-direct", viewed, "C:\\TALVEK\\NOTHING.COM");
    RegisterChild("dos/child-through-view", viewed, "C:\\M\x9ALLER\\NOTHING.COM", true, view);
  }
  fs::copy_file(DosPrograms() / "FLOOD.COM", drive / "FLOOD.COM",
                fs::copy_options::overwrite_existing);
  Collected().values["dos/flood-growth"] = FloodGrowthKib(drive);
  // The same child on a 32 MB disk image made without partition table: the engine's copy of it
  // gets one for each run.
  const fs::path disk = root / "disk.img";
  fs::remove(disk);
  ::setenv("MTOOLS_SKIP_CHECK", "1", 1);
  if (RunChild({Tool("mkfs.fat"), "-C", "-F", "16", disk.string(), "32768"}).status != 0 ||
      RunChild(
          {Tool("mcopy"), "-i", disk.string(), (drive / "NOTHING.COM").string(), "::NOTHING.COM"})
              .status != 0) {
    throw std::runtime_error("cannot make the 32 MB disk image (mkfs.fat, mcopy)");
  }
  RegisterChild("dos/child-on-disk-image", disk, "C:\\NOTHING.COM");

  std::string error;
  if (!CreateDosDemoWorld(root / "world", DosPrograms(), error))
    throw std::runtime_error("DOS demo world: " + error);
  // A child that writes: the demo's program archive unpacked, through the view and directly.
  if (fs::exists(view)) {
    const fs::path unpacking = root / "unpacking";
    fs::create_directories(unpacking / "TALVEK");
    fs::copy_file(root / "world" / "A" / "TALVEK" / "TK.EXE", unpacking / "TK.EXE",
                  fs::copy_options::overwrite_existing);
    RegisterChild("dos/archive-direct", unpacking, "C:\\TK.EXE");
    RegisterChild("dos/archive-through-view", unpacking, "C:\\TK.EXE", true, view);
  }
  std::ofstream(root / "keys") << kInstallKeys;
  const fs::path installed = root / "world" / "C";
  const std::vector<std::string> arguments = {config.einricht.string(),
                                              "--drive",
                                              "A=" + (root / "world" / "A").string(),
                                              "--drive",
                                              "C=" + installed.string(),
                                              "--cd",
                                              "A:\\",
                                              "--program",
                                              "A:\\EINRICHT.EXE",
                                              "--keys",
                                              (root / "keys").string(),
                                              "--trace",
                                              (root / "trace").string()};
  Register("dos/install", kInstallRepetitions, [=](benchmark::State& state) {
    for (auto _ : state) {
      MakeEmptyDirectory(installed);
      ChildRun run = RunChild(arguments);
      state.SetIterationTime(run.seconds);
      if (run.status != 0) state.SkipWithError("the DOS installation failed");
    }
  });
}

std::vector<Row> DosRows(const Results& results) {
  std::vector<Row> rows;
  const double dos = results.Median("dos/child");
  const double host = results.Median("dos/host-child");
  if (dos > 0 && host > 0) {
    rows.push_back({"8 a DOS child doing nothing (DOSBox start and end)", Milliseconds(dos),
                    "<= 1000 ms", dos <= 1.0,
                    "a host child doing nothing " + Milliseconds(host) + ", so " +
                        Fixed(dos / host, 0) + " x"});
  }
  const double unconfined = results.Median("dos/child-unconfined");
  if (dos > 0 && unconfined > 0) {
    const double ratio = dos / unconfined;
    rows.push_back({"8 a DOS child in its sandbox / the same unconfined", Fixed(ratio, 2) + " x",
                    "<= 1.10", ratio <= 1.1,
                    "sandboxed " + Milliseconds(dos) + ", unconfined " + Milliseconds(unconfined)});
  }
  if (const double kib = results.Value("dos/flood-growth"); kib > 0) {
    rows.push_back({"5 memory for 600 KB of a DOS program's output (growth of the peak)",
                    Fixed(kib / 1024, 1) + " MiB", "<= 16 MiB", kib / 1024 <= 16,
                    "passed through as it comes over the agent's serial line (about 11 KB/s)"});
  }
  // A DOS child one way against the same another way: at most 1.2 x its time.
  auto within_a_fifth = [&](const char* measure, const char* slower, const char* slower_name,
                            double baseline, const char* baseline_name) {
    const double time = results.Median(slower);
    if (baseline <= 0 || time <= 0) return;
    rows.push_back({measure, Fixed(time / baseline, 2) + " x the time", "<= 1.20",
                    time / baseline <= 1.2,
                    std::string(slower_name) + " " + Milliseconds(time) + ", " + baseline_name +
                        " " + Milliseconds(baseline)});
  };
  within_a_fifth("8 a DOS child on a 32 MB disk image without partition table / on a directory",
                 "dos/child-on-disk-image", "image", dos, "directory");
  within_a_fifth(
      "8 a DOS child in C:\\MÜLLER through the name view / in C:\\TALVEK mounted directly",
      "dos/child-through-view", "view", results.Median("dos/child-direct"), "direct");
  within_a_fifth("8 a DOS archive unpacking through the name view / mounted directly",
                 "dos/archive-through-view", "view", results.Median("dos/archive-direct"),
                 "direct");
  const double install = results.Median("dos/install");
  if (install > 0) {
    rows.push_back({"9 whole installation of the DOS demo world (8 DOS children, virtual clock)",
                    Fixed(install, 2) + " s", "<= 10 s", install <= 10,
                    Milliseconds(install / 8) + " per child"});
  }
  return rows;
}

}  // namespace einricht::bench

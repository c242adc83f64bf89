// DOS children: one that does nothing, run by the host DOS through DOSBox, beside a host child
// that does nothing; and a whole installation of the DOS demo world by the real binary.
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
void RegisterChild(const std::string& name, const fs::path& drive, const std::string& program) {
  Register(name, kChildRepetitions, [=](benchmark::State& state) {
    InProcessWorld world({{'C', drive}}, "C:\\");
    for (auto _ : state) {
      const std::int64_t start = NowNanoseconds();
      const int code = world.dos().RunProgram(program, "");
      state.SetIterationTime(SecondsSince(start));
      if (code != 0) state.SkipWithError("the child did not run");
    }
  });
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

  std::string error;
  if (!CreateDosDemoWorld(root / "world", DosPrograms(), error))
    throw std::runtime_error("DOS demo world: " + error);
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
  const double install = results.Median("dos/install");
  if (install > 0) {
    rows.push_back({"9 whole installation of the DOS demo world (8 DOS children, virtual clock)",
                    Fixed(install, 2) + " s", "<= 10 s", install <= 10,
                    Milliseconds(install / 8) + " per child"});
  }
  return rows;
}

}  // namespace einricht::bench

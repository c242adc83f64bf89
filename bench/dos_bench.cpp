// DOS children: one that does nothing, run by the host DOS through DOSBox on a machine of its
// own and on the machine kept from the run before, beside a host child that does nothing; the
// kept machine's idle load; and whole installations of the DOS demo world by the real binary
// beside the same with host stand-ins.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <thread>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include "bench.h"
#include "demo/demo_world.h"
#include "demo/dos_demo_world.h"

namespace einricht::bench {
namespace {

constexpr int kChildRepetitions = 9;
constexpr int kKeptChildRepetitions = 50;
constexpr int kMakingRepetitions = 3;
constexpr int kTicksRepetitions = 3;  // 5 s each
// 91 ticks of the BIOS clock, as DOS's clock runs at 1,193,182 / 65,536 ticks a second.
constexpr double kTicksSeconds = 91 * 65536 / 1193182.0;
constexpr int kInstallRepetitions = 5;
constexpr int kManyUsers = 255;
// IdleCoreShare sleeps this long, and DosRows prints it without decimals, so a fraction of a
// second would be rounded in the table. Processor time comes in whole clock ticks: at 100 ticks a
// second, one tick over 2 s is half a percent of a core.
constexpr double kIdleSeconds = 2;
constexpr const char* kInstallKeys = "<Return> <Return> <Esc> <Return>\n";

// Tool reports a missing program by throwing; this turns that into an answer, so the DOS
// benchmarks can be left out while the rest of the run goes on. Other kinds of exception still
// pass through.
bool DosBoxOnPath() {
  try {
    Tool("dosbox");
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

// One RunProgram of `program` in a world of its own, timed around the call: the machine's
// start and the run. `before`, when given, runs before each, untimed.
void RegisterChild(const std::string& name, const fs::path& drive, const std::string& program,
                   bool sandbox = true, const fs::path& name_view = {},
                   int repetitions = kChildRepetitions, const std::function<void()>& before = {}) {
  Register(name, repetitions, [=](benchmark::State& state) {
    for (auto _ : state) {
      if (before) before();
      InProcessWorld world({{'C', drive}}, "C:\\", sandbox, 600, name_view);
      const std::int64_t start = NowNanoseconds();
      const int code = world.dos().RunProgram(program, "");
      state.SetIterationTime(SecondsSince(start));
      if (code != 0) state.SkipWithError("the child did not run");
    }
  });
}

// RegisterChild of `program`, which makes files F*.DAT in its directory: those of the run
// before are removed first.
void RegisterMaking(const std::string& name, const fs::path& drive, const std::string& program,
                    const fs::path& name_view = {}) {
  RegisterChild(name, drive, program, true, name_view, kMakingRepetitions, [drive] {
    for (const auto& entry : fs::directory_iterator(drive)) {
      if (entry.path().extension() == ".DAT") fs::remove(entry.path());
    }
  });
}

// RunProgram of `program` on the machine a first run (not timed) started and left.
void RegisterKeptChild(const std::string& name, const fs::path& drive, const std::string& program,
                       int repetitions = kKeptChildRepetitions) {
  Register(name, repetitions, [=](benchmark::State& state) {
    InProcessWorld world({{'C', drive}}, "C:\\");
    if (world.dos().RunProgram(program, "") != 0) state.SkipWithError("the child did not run");
    for (auto _ : state) {
      const std::int64_t start = NowNanoseconds();
      const int code = world.dos().RunProgram(program, "");
      state.SetIterationTime(SecondsSince(start));
      if (code != 0) state.SkipWithError("the child did not run");
    }
  });
}

// The processor time (user and system) of every process below `pid`, in seconds.
double DescendantsCpuSeconds(pid_t pid, int depth = 0) {
  // Walks the process tree downwards and adds up what each child has used so far; the time of
  // `pid` itself is left out. The depth limit bounds the recursion. Callers subtract two readings,
  // which gives a meaningful figure only while the same processes stay alive between them.
  if (depth > 16) return 0;
  const std::string task = "/proc/" + std::to_string(pid) + "/task/";
  double seconds = 0;
  DIR* tasks = ::opendir(task.c_str());
  if (tasks == nullptr) return 0;
  // The kernel lists children under the thread that created them, so the list of each thread has
  // to be read, not just the main thread's.
  while (dirent* entry = ::readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream children(task + entry->d_name + "/children");
    for (pid_t child; children >> child;) {
      std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
      std::string line;
      std::getline(stat, line);
      // The fields after the command's closing parenthesis: state is the 3rd, utime the 14th.
      std::istringstream fields(line.substr(line.rfind(')') + 2));
      std::string field;
      unsigned long long user = 0, system = 0;
      // The first word read is field 3, so the index starts there. Counting from the last closing
      // parenthesis matters because a command name may itself hold spaces or parentheses.
      for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14) user = std::stoull(field);
        if (index == 15) system = std::stoull(field);
      }
      // The two fields are clock ticks: 30 user and 20 system ticks at 100 a second make 0.5 s.
      seconds += static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
      seconds += DescendantsCpuSeconds(child, depth + 1);
    }
  }
  ::closedir(tasks);
  return seconds;
}

// The share of one core the kept machine takes while it waits between runs.
double IdleCoreShare(const fs::path& drive) {
  // The first run starts the machine and leaves it waiting in this world, which must stay alive
  // until the second reading. All descendants of this program are counted, so no other child may
  // be running meanwhile.
  InProcessWorld world({{'C', drive}}, "C:\\");
  if (world.dos().RunProgram("C:\\NOTHING.COM", "") != 0)
    throw std::runtime_error("NOTHING.COM did not run");
  // Lets the work that ends a run die down, so that it does not count as idle load.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const double before = DescendantsCpuSeconds(::getpid());
  const std::int64_t start = NowNanoseconds();
  std::this_thread::sleep_for(std::chrono::duration<double>(kIdleSeconds));
  const double elapsed = SecondsSince(start);
  // Divides by the time really slept, since a sleep may last longer than asked. With 0.06 s of
  // processor time over 2 s the share is 0.03, shown as 3.0 %; several busy processes together
  // could exceed 1.
  return (DescendantsCpuSeconds(::getpid()) - before) / elapsed;
}

// A whole installation by the real binary, timed as a process, from the diskette of `world`.
void RegisterInstallation(const std::string& name, const Config& config, const fs::path& world,
                          const fs::path& keys, int users, int repetitions, bool sandbox = true) {
  const fs::path installed = world / "C";
  std::vector<std::string> arguments = {config.einricht.string(),
                                        "--drive",
                                        "A=" + (world / "A").string(),
                                        "--drive",
                                        "C=" + installed.string(),
                                        "--cd",
                                        "A:\\",
                                        "--program",
                                        "A:\\EINRICHT.EXE",
                                        "--keys",
                                        keys.string()};
  if (users > 1) arguments.insert(arguments.end(), {"--users", std::to_string(users)});
  if (!sandbox) arguments.push_back("--dos-sandbox=off");
  Register(name, repetitions, [=](benchmark::State& state) {
    for (auto _ : state) {
      MakeEmptyDirectory(installed);
      ChildRun run = RunChild(arguments);
      state.SetIterationTime(run.seconds);
      if (run.status != 0) state.SkipWithError("the installation failed");
    }
  });
}

// `field` must include the colon, as in "VmRSS:", since it is matched as the start of the line.
// The number parser skips the blanks and stops at the unit: "VmHWM:    5120 kB" gives 5120.
// Without such a line the result is 0.
long StatusKib(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
  }
  return 0;
}

// How much our resident memory grows while a DOS program writes 600 KB to its output, which
// goes to standard output (here /dev/null): the peak is reset first, then read.
double FloodGrowthKib(const fs::path& drive) {
  InProcessWorld world({{'C', drive}}, "C:\\");
  // Text still buffered must go out before the descriptor is switched, or it would end up in
  // /dev/null.
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ::dup2(null, STDOUT_FILENO);
  // Writing 5 here makes the kernel reset the peak to the present resident size. The stream is a
  // temporary, closed at the end of the statement, so the reset has happened before the next line
  // reads the status.
  std::ofstream("/proc/self/clear_refs") << "5";
  const long before = StatusKib("VmRSS:");
  const int code = world.dos().RunProgram("C:\\FLOOD.COM", "");
  const long peak = StatusKib("VmHWM:");
  // Pushes what is left of the program's output into /dev/null before standard output is put back;
  // the error is thrown only after that, so its message is not lost.
  std::fflush(stdout);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ::close(null);
  if (code != 0) throw std::runtime_error("FLOOD.COM did not run");
  // In KiB; DosRows divides by 1024, so 3072 is shown as 3.0 MiB. The world existed before the
  // first reading and is not part of the growth.
  return static_cast<double>(peak - before);
}

// Our peak resident memory over a DOS run whose engine prints what `program` makes it print and
// then ends (so its log is read): the peak is reset first, then read.
double EnginePrintingPeakKib(const fs::path& drive, const std::string& program) {
  InProcessWorld world({{'C', drive}}, "C:\\");
  std::ofstream("/proc/self/clear_refs") << "5";
  world.dos().RunProgram(program, "");  // the engine ends under it: not started
  return static_cast<double>(StatusKib("VmHWM:"));
}

}  // namespace

// An empty path tells callers that there are no DOS programs to run, and they then skip their
// measurements.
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
    // 5,000 and 10,000 files made by a DOS program, through the view and mounted directly.
    for (const char* program : {"MAKE5000.COM", "MAKE10K.COM"}) {
      const fs::path making = root / "making" / program;
      fs::create_directories(making);
      fs::copy_file(DosPrograms() / program, making / program,
                    fs::copy_options::overwrite_existing);
      const std::string run = std::string("C:\\") + program;
      RegisterMaking(std::string("dos/making-") + program + "-direct", making, run);
      RegisterMaking(std::string("dos/making-") + program + "-through-view", making, run, view);
    }
    RegisterChild("dos/child-through-view", viewed, "C:\\M\x9ALLER\\NOTHING.COM", true, view);
  }
  fs::copy_file(DosPrograms() / "FLOOD.COM", drive / "FLOOD.COM",
                fs::copy_options::overwrite_existing);
  Collected().values["dos/flood-growth"] = FloodGrowthKib(drive);
  // The engine's log grown by 600 MB, against the same run printing nothing.
  for (const char* program : {"LOGQUIET.COM", "LOGFLOOD.COM"})
    fs::copy_file(DosPrograms() / program, drive / program, fs::copy_options::overwrite_existing);
  Collected().values["dos/log-quiet-peak"] = EnginePrintingPeakKib(drive, "C:\\LOGQUIET.COM");
  Collected().values["dos/log-flood-peak"] = EnginePrintingPeakKib(drive, "C:\\LOGFLOOD.COM");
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
  RegisterKeptChild("dos/child-kept", drive, "C:\\NOTHING.COM");
  fs::copy_file(DosPrograms() / "TICKS.COM", drive / "TICKS.COM",
                fs::copy_options::overwrite_existing);
  RegisterKeptChild("dos/ticks", drive, "C:\\TICKS.COM", kTicksRepetitions);
  Collected().values["dos/idle-core"] = IdleCoreShare(drive);
  RegisterInstallation("dos/install", config, root / "world", root / "keys", 1,
                       kInstallRepetitions);
  if (!CreateDemoWorld(root / "host-world", error))
    throw std::runtime_error("demo world: " + error);
  RegisterInstallation("dos/install-host", config, root / "host-world", root / "keys", 1,
                       kInstallRepetitions);
  RegisterInstallation("dos/users", config, root / "world", root / "keys", kManyUsers, 3);
  RegisterInstallation("dos/users-host", config, root / "host-world", root / "keys", kManyUsers, 3);
  // Unconfined the engine mounts the directories without the name view.
  RegisterInstallation("dos/users-unconfined", config, root / "world", root / "keys", kManyUsers, 3,
                       false);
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
  const double quiet = results.Value("dos/log-quiet-peak");
  if (const double flood = results.Value("dos/log-flood-peak"); quiet > 0 && flood > 0) {
    rows.push_back(
        {"5 peak memory of a DOS run growing the engine's log by 600 MB / printing nothing",
         Fixed(flood / quiet, 2) + " x", "<= 2.00", flood / quiet <= 2,
         "peak " + Fixed(flood / 1024, 1) + " MiB against " + Fixed(quiet / 1024, 1) +
             " MiB; the log drained through a pipe, its last 64 KiB kept"});
  }
  const double making_direct = results.Median("dos/making-MAKE5000.COM-direct");
  const double making_view = results.Median("dos/making-MAKE5000.COM-through-view");
  const double making_more = results.Median("dos/making-MAKE10K.COM-through-view");
  if (making_direct > 0 && making_view > 0) {
    rows.push_back({"8 a DOS program making 5,000 files through the name view / mounted directly",
                    Fixed(making_view / making_direct, 2) + " x the time", "<= 1.50",
                    making_view / making_direct <= 1.5,
                    "view " + Milliseconds(making_view) + ", direct " +
                        Milliseconds(making_direct) + " (each with the machine's start)"});
  }
  if (making_view > 0 && making_more > 0) {
    rows.push_back({"8 10,000 files made through the name view / 5,000",
                    Fixed(making_more / making_view, 2) + " x the time", "<= 2.20",
                    making_more / making_view <= 2.2,
                    "10,000 " + Milliseconds(making_more) + ", 5,000 " + Milliseconds(making_view) +
                        "; 10,000 mounted directly " +
                        Milliseconds(results.Median("dos/making-MAKE10K.COM-direct"))});
  }
  if (const double kib = results.Value("dos/flood-growth"); kib > 0) {
    rows.push_back({"5 memory for 600 KB of a DOS program's output (growth of the peak)",
                    Fixed(kib / 1024, 1) + " MiB", "<= 16 MiB", kib / 1024 <= 16,
                    "passed through as the agent's output files (32 KB each) grow"});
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
  if (const double kept = results.Median("dos/child-kept"); kept > 0) {
    rows.push_back({"9 a DOS child doing nothing after the first (the machine kept)",
                    Milliseconds(kept), "<= 10 ms", kept <= 0.010,
                    "the first, with the machine's start, " + Milliseconds(dos)});
    if (host > 0) {
      rows.push_back({"9 a DOS child after the first / a host child, both doing nothing",
                      Fixed(kept / host, 2) + " x", "<= 5.00", kept / host <= 5,
                      "DOS " + Milliseconds(kept) + ", host " + Milliseconds(host)});
    }
  }
  if (const double ticks = results.Median("dos/ticks"); ticks > 0) {
    const double ratio = ticks / kTicksSeconds;
    rows.push_back({"9 a busy DOS program timing 91 BIOS ticks by polling INT 1Ah: wall time",
                    Fixed(ticks, 2) + " s", "4.50 to 5.50 s", ratio >= 0.9 && ratio <= 1.1,
                    "91 ticks are " + Fixed(kTicksSeconds, 2) + " s of DOS's clock, so " +
                        Fixed(ratio, 3) + " x real time"});
  }
  const double host_install = results.Median("dos/install-host");
  if (install > 0 && host_install > 0 && dos > 0) {
    const double ratio = install / (host_install + dos);
    rows.push_back(
        {"9 the DOS demo installation / the same with host stand-ins plus one "
         "engine start",
         Fixed(ratio, 2) + " x", "<= 1.50", ratio <= 1.5,
         "DOS " + Milliseconds(install) + ", host " + Milliseconds(host_install) +
             ", engine start " + Milliseconds(dos)});
  }
  const double users = results.Median("dos/users");
  const double host_users = results.Median("dos/users-host");
  if (users > 0 && host_users > 0) {
    rows.push_back({"9 --users 255 with DOS tools / with host tools",
                    Fixed(users / host_users, 2) + " x", "<= 1.30", users / host_users <= 1.3,
                    "DOS " + Milliseconds(users) + ", host " + Milliseconds(host_users) +
                        "; DOS unconfined (no name view) " +
                        Milliseconds(results.Median("dos/users-unconfined"))});
  }
  if (results.values.count("dos/idle-core") != 0) {
    const double share = results.Value("dos/idle-core");
    rows.push_back({"9 the kept DOS machine waiting between runs",
                    Fixed(share * 100, 1) + " % of a core", "<= 10 %", share <= 0.10,
                    "its processes' time over " + Fixed(kIdleSeconds, 0) + " s of waiting"});
  }
  return rows;
}

}  // namespace einricht::bench

// The DOS agent's mirror: the time from a key typed to its echo on the mirrored screen, a DOS
// child run through the agent beside DOSBox running it alone, the share of a core that a DOS
// program waiting for a key takes, and a chatty program's numbered lines through DOS, looked at
// as on a terminal and as headless, beside DOSBox running it alone.
#include <poll.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <thread>

#include "bench.h"
#include "platform/dos_child_console.h"
#include "platform/host/engine/dosbox_engine.h"
#include "platform/host/engine/machine.h"
#include "platform/host/host_dos.h"
#include "platform/text_screen.h"

namespace einricht::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kEchoedKeys = 21;
constexpr int kChildRepetitions = 9;
constexpr int kLinesRepetitions = 7;
constexpr std::size_t kLineLength = 13;  // "Zeile 00001" and CR LF

// Types a key each time the echoing program waits and times until its echo is on page 1.
class EchoTimingConsole : public DosChildConsole {
 public:
  explicit EchoTimingConsole(TextScreen& screen) : screen_(screen) {}
  void BeginDosChild(std::string_view) override { screen_.SelectPage(1); }
  void EndDosChild() override { screen_.SelectPage(0); }
  void AwaitChild(std::span<const int> fds, int timeout_ms, std::vector<ChildKey>& typed) override {
    if (measuring_ &&
        screen_.At(typed_count_, 1, 1).character == static_cast<std::uint8_t>(Letter())) {
      latencies_.push_back(std::chrono::duration<double>(Clock::now() - sent_).count());
      measuring_ = false;
    }
    if (waiting_ && !measuring_) {
      waiting_ = false;
      if (typed_count_ == kEchoedKeys) {
        typed.push_back(ChildKey{27, 0});
        return;
      }
      ++typed_count_;
      typed.push_back(ChildKey{static_cast<std::uint8_t>(Letter()), 0});
      sent_ = Clock::now();
      measuring_ = true;
      return;
    }
    std::vector<pollfd> watched;
    for (int fd : fds) watched.push_back(pollfd{fd, POLLIN, 0});
    ::poll(watched.data(), watched.size(), std::min(timeout_ms, 1));
  }
  KeyAnswer KeysForChild(std::vector<ChildKey>&) override {
    waiting_ = true;
    return KeyAnswer::kTyped;
  }
  [[noreturn]] void EndForLackOfKeys() override { std::abort(); }

  const std::vector<double>& Latencies() const { return latencies_; }

 private:
  // Key 1 is a, key 26 is z and key 27 would be a again. Neighbouring cells thus expect different
  // letters. The count must be at least 1.
  char Letter() const { return static_cast<char>('a' + (typed_count_ - 1) % 26); }

  TextScreen& screen_;
  // `waiting_` says that the program has asked for a key and not yet got it; `measuring_` that a
  // key is out and its echo not yet seen.
  bool waiting_ = false, measuring_ = false;
  int typed_count_ = 0;
  Clock::time_point sent_;
  std::vector<double> latencies_;
};

// CPU ticks (user and system) of the processes below ours named `name` (the engine runs below
// the sandbox and the name view, not as our child); -1 when none runs.
long long DescendantTicks(const std::string& name) {
  struct Process {
    pid_t parent = 0;
    std::string name;
    long long ticks = 0;
  };
  std::map<pid_t, Process> processes;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string line;
    if (!std::getline(in, line)) continue;
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream fields(line.substr(close + 2));
    std::string state;
    long long skip = 0, user = 0, system = 0;
    Process process;
    process.name = line.substr(open + 1, close - open - 1);
    fields >> state >> process.parent;
    for (int i = 0; i < 9; ++i) fields >> skip;
    fields >> user >> system;
    process.ticks = user + system;
    processes[std::stoi(pid)] = process;
  }
  long long ticks = -1;
  for (const auto& [pid, process] : processes) {
    if (process.name != name) continue;
    for (pid_t up = process.parent; up > 1;) {
      if (up == ::getpid()) {
        ticks = std::max(ticks, 0LL) + process.ticks;
        break;
      }
      const auto above = processes.find(up);
      if (above == processes.end()) break;
      up = above->second.parent;
    }
  }
  return ticks;
}

void MeasureEcho(const fs::path& drive) {
  InProcessWorld world({{'C', drive}}, "C:\\");
  TextScreen screen;
  EchoTimingConsole console(screen);
  world.dos().MirrorDosChildrenOn(&console, &screen);
  std::string error;
  world.Run([&] { world.dos().RunProgram("C:\\ECHOKEY.COM", ""); }, error);
  std::vector<double> latencies = console.Latencies();
  // The outcome of the run is not looked at; a program that failed shows itself by too few echoes,
  // and then no value is recorded and the row is left out.
  if (latencies.size() < 2) return;
  latencies.erase(latencies.begin());  // the first key meets a machine just started
  std::sort(latencies.begin(), latencies.end());
  // Of 20 sorted values this takes the eleventh, the upper of the two in the middle; the last one
  // is the slowest.
  Collected().values["dos/key-to-screen"] = latencies[latencies.size() / 2];
  Collected().values["dos/key-to-screen-max"] = latencies.back();
}

// A program that waits for a key and gets none, until the child timeout stops it: the engine's
// share of a core measured once it has started.
void MeasureWaitingShare(const fs::path& drive) {
  InProcessWorld world({{'C', drive}}, "C:\\", true, 6);
  std::atomic<bool> done = false;
  double share = -1;
  std::thread sampler([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    const long long before = DescendantTicks("dosbox");
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const long long after = DescendantTicks("dosbox");
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (before >= 0 && after >= before)
      share = static_cast<double>(after - before) / static_cast<double>(::sysconf(_SC_CLK_TCK)) /
              seconds;
    done = true;
  });
  std::string error;
  world.Run([&] { world.dos().RunProgram("C:\\WAITKEY.COM", ""); }, error);
  sampler.join();
  if (share >= 0) Collected().values["dos/waiting-share"] = share;
}

// The program's screen on page 1 as a terminal's console keeps it, nobody typing.
class LookingConsole : public DosChildConsole {
 public:
  void BeginDosChild(std::string_view) override {}
  void EndDosChild() override {}
  void AwaitChild(std::span<const int> fds, int timeout_ms, std::vector<ChildKey>&) override {
    std::vector<pollfd> watched;
    for (int fd : fds) watched.push_back(pollfd{fd, POLLIN, 0});
    ::poll(watched.data(), watched.size(), timeout_ms);
  }
  KeyAnswer KeysForChild(std::vector<ChildKey>&) override { return KeyAnswer::kTyped; }
  [[noreturn]] void EndForLackOfKeys() override { std::abort(); }
};

// LINESNW.COM or LINESNWX.COM on the machine a first run (not timed) started: looked at as on
// a terminal (the screen live, no text copy) or as headless (the text copy, the screen at its
// end). A run that lost a line or whose last screen is wrong fails.
void RegisterLines(const std::string& name, const fs::path& drive, const fs::path& view,
                   const std::string& program, int lines, bool terminal) {
  Register(name, kLinesRepetitions, [=](benchmark::State& state) {
    const DosBoxEngine engine("dosbox");
    DosMachine machine(engine);
    DosWorld world;
    world.drives.push_back(DosDrive{'C', drive, false, false, {}});
    world.current_drive = 'C';
    world.current_directories['C'] = "\\";
    TextScreen screen;
    screen.SelectPage(1);
    LookingConsole console;
    std::size_t copied = 0;
    DosRunOptions options;
    options.name_view_program = view;
    options.live_screen = terminal;
    options.text_copy = !terminal;
    options.output = [&copied](std::string_view piece) { copied += piece.size(); };
    if (terminal) {
      options.console = &console;
      options.screen = &screen;
    }
    if (machine.Run(world, {"C:\\NOTHING.COM", ""}, options).outcome != DosRunResult::Outcome::kRan)
      state.SkipWithError("the machine did not start");
    char last[16];
    std::snprintf(last, sizeof last, "Zeile %05d", lines % 100000);
    for (auto _ : state) {
      copied = 0;
      const std::int64_t start = NowNanoseconds();
      const DosRunResult run = machine.Run(world, {"C:\\" + program, ""}, options);
      state.SetIterationTime(SecondsSince(start));
      std::string row;
      for (int column = 1; column <= 11; ++column)
        row += static_cast<char>(screen.At(column, 24, 1).character);
      if (run.outcome != DosRunResult::Outcome::kRan) {
        state.SkipWithError("the program did not run");
      } else if (!terminal && copied != kLineLength * static_cast<std::size_t>(lines)) {
        state.SkipWithError("lines were lost");
      } else if (terminal && row != last) {
        state.SkipWithError("the last screen is wrong");
      }
    }
  });
}

// DOSBox alone running `program` from its autoexec and leaving; dos/child-alone runs NOTHING.COM
// so, which is the start and end the program's own time is taken from.
void RegisterAlone(const std::string& name, const fs::path& drive, const std::string& program) {
  const fs::path configuration = drive / (program + ".conf");
  std::ofstream(configuration)
      << "[sdl]\noutput=surface\n[cpu]\ncycles=max\n[mixer]\nnosound=true\n[autoexec]\nMOUNT C \""
      << drive.string() << "\"\nC:\\" << program << "\nEXIT\n";
  const std::vector<std::string> alone = {Tool("dosbox"), "-conf", configuration.string()};
  Register(name, kChildRepetitions, [=](benchmark::State& state) {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    for (auto _ : state) {
      ChildRun run = RunChild(alone, drive);
      state.SetIterationTime(run.seconds);
      if (run.status != 0) state.SkipWithError("DOSBox failed");
    }
  });
}

}  // namespace

void PrepareDosMirror(const Config& config) {
  if (DosPrograms().empty()) return;
  const fs::path drive = config.work / "dos-mirror";
  fs::create_directories(drive);
  for (const char* program :
       {"ECHOKEY.COM", "WAITKEY.COM", "NOTHING.COM", "LINESNW.COM", "LINESNWX.COM"}) {
    fs::copy_file(DosPrograms() / program, drive / program, fs::copy_options::overwrite_existing);
  }
  try {
    Tool("dosbox");
  } catch (const std::exception&) {
    return;
  }
  MeasureEcho(drive);
  MeasureWaitingShare(drive);

  RegisterAlone("dos/child-alone", drive, "NOTHING.COM");

  const fs::path view = config.einricht.parent_path() / "einricht-dos-view";
  for (const auto& [lines, program] : {std::pair{1000, "LINESNW.COM"}, {10000, "LINESNWX.COM"}}) {
    const std::string count = std::to_string(lines);
    RegisterLines("dos/lines-" + count + "-terminal", drive, view, program, lines, true);
    RegisterLines("dos/lines-" + count + "-headless", drive, view, program, lines, false);
    RegisterAlone("dos/lines-" + count + "-alone", drive, program);
  }
}

std::vector<Row> DosMirrorRows(const Results& results) {
  std::vector<Row> rows;
  if (const double latency = results.Value("dos/key-to-screen"); latency > 0) {
    rows.push_back({"12 a key typed to its echo on a DOS program's mirrored screen (median)",
                    Milliseconds(latency), "<= 30 ms", latency <= 0.030,
                    "slowest " + Milliseconds(results.Value("dos/key-to-screen-max")) + " of " +
                        std::to_string(kEchoedKeys - 1) + " keys"});
  }
  const double mirrored = results.Median("dos/child");
  const double alone = results.Median("dos/child-alone");
  if (mirrored > 0 && alone > 0) {
    rows.push_back({"13 a DOS child through the agent against DOSBox running it alone",
                    Fixed(mirrored / alone, 2) + " x", "<= 1.3 x", mirrored / alone <= 1.3,
                    Milliseconds(mirrored) + " against " + Milliseconds(alone)});
  }
  // The program's own time in DOSBox alone: less DOSBox's start and end.
  const double start_and_end = results.Median("dos/child-alone");
  for (const char* looked : {"terminal", "headless"}) {
    const double one = results.Median(std::string("dos/lines-1000-") + looked);
    const double ten = results.Median(std::string("dos/lines-10000-") + looked);
    const double alone = results.Median("dos/lines-1000-alone") - start_and_end;
    if (one > 0 && alone > 0) {
      rows.push_back({std::string("15 1,000 lines through DOS (") + looked +
                          ") against DOSBox alone running them",
                      Fixed(one / alone, 2) + " x", "<= 5 x", one / alone <= 5,
                      Milliseconds(one) + " against " + Milliseconds(alone) + " (DOSBox alone " +
                          Milliseconds(alone + start_and_end) + " less its start and end)"});
    }
    if (one > 0 && ten > 0) {
      const double alone_ten = results.Median("dos/lines-10000-alone") - start_and_end;
      rows.push_back({std::string("15 10,000 lines / 1,000 lines through DOS (") + looked + ")",
                      Fixed(ten / one, 2) + " x", "<= 10 x", ten / one <= 10,
                      Milliseconds(ten) + " against " + Milliseconds(one) + "; DOSBox alone " +
                          Milliseconds(alone_ten) + " for 10,000"});
    }
  }
  if (results.values.count("dos/waiting-share")) {
    const double share = results.Value("dos/waiting-share");
    rows.push_back({"14 a DOS program waiting for a key: its engine's share of a core",
                    Fixed(share * 100, 1) + " %", "<= 10 %", share <= 0.10,
                    "sampled for 3 s after its start"});
  }
  return rows;
}

}  // namespace einricht::bench

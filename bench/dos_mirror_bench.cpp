// The DOS agent's mirror: the time from a key typed to its echo on the mirrored screen, a DOS
// child run through the agent beside DOSBox running it alone, and the share of a core that a
// DOS program waiting for a key takes.
#include <poll.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <thread>

#include "bench.h"
#include "platform/dos_child_console.h"
#include "platform/host/host_dos.h"
#include "platform/text_screen.h"

namespace einricht::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kEchoedKeys = 21;
constexpr int kChildRepetitions = 9;

// Types a key each time the echoing program waits and times until its echo is on page 1.
class EchoTimingConsole : public DosChildConsole {
 public:
  explicit EchoTimingConsole(TextScreen& screen) : screen_(screen) {}
  void BeginDosChild() override { screen_.SelectPage(1); }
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
  char Letter() const { return static_cast<char>('a' + (typed_count_ - 1) % 26); }

  TextScreen& screen_;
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
  if (latencies.size() < 2) return;
  latencies.erase(latencies.begin());  // the first key meets a machine just started
  std::sort(latencies.begin(), latencies.end());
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

}  // namespace

void PrepareDosMirror(const Config& config) {
  if (DosPrograms().empty()) return;
  const fs::path drive = config.work / "dos-mirror";
  fs::create_directories(drive);
  for (const char* program : {"ECHOKEY.COM", "WAITKEY.COM", "NOTHING.COM"}) {
    fs::copy_file(DosPrograms() / program, drive / program, fs::copy_options::overwrite_existing);
  }
  try {
    Tool("dosbox");
  } catch (const std::exception&) {
    return;
  }
  MeasureEcho(drive);
  MeasureWaitingShare(drive);

  // DOSBox alone, running the program from its autoexec and leaving.
  std::ofstream(drive / "alone.conf")
      << "[sdl]\noutput=surface\n[cpu]\ncycles=max\n[mixer]\nnosound=true\n[autoexec]\nMOUNT C \""
      << drive.string() << "\"\nC:\\NOTHING.COM\nEXIT\n";
  const std::vector<std::string> alone = {Tool("dosbox"), "-conf", (drive / "alone.conf").string()};
  Register("dos/child-alone", kChildRepetitions, [=](benchmark::State& state) {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    for (auto _ : state) {
      ChildRun run = RunChild(alone, drive);
      state.SetIterationTime(run.seconds);
      if (run.status != 0) state.SkipWithError("DOSBox failed");
    }
  });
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
  if (results.values.count("dos/waiting-share")) {
    const double share = results.Value("dos/waiting-share");
    rows.push_back({"14 a DOS program waiting for a key: its engine's share of a core",
                    Fixed(share * 100, 1) + " %", "<= 10 %", share <= 0.10,
                    "sampled for 3 s after its start"});
  }
  return rows;
}

}  // namespace einricht::bench

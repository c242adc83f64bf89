// The helpers every benchmark area uses: collected timings, material files and timed child runs.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "bench.h"

// Benchmarks are registered here under a name and report a time they measured themselves, which
// for child processes is the clock RunChild keeps around the spawned program. Timings and single
// figures sit by name in one Results object shared by the process, and a lookup that finds nothing
// gives 0. The file helpers make repeatable material from a seed or a number. Failing to create or
// write it throws, while removal ignores errors.
extern char** environ;

namespace einricht::bench {

Results& Collected() {
  static Results results;
  return results;
}

// An unknown name gives 0, which the row builders take as "did not run". Timings 3, 1, 2 give 2;
// 4, 1, 2, 3 give the mean of the middle two, 2.5.
double Results::Median(const std::string& name) const {
  auto it = seconds.find(name);
  if (it == seconds.end() || it->second.empty()) return 0;
  std::vector<double> sorted = it->second;
  std::sort(sorted.begin(), sorted.end());
  const std::size_t middle = sorted.size() / 2;
  return sorted.size() % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

double Results::Value(const std::string& name) const {
  auto it = values.find(name);
  return it == values.end() ? 0 : it->second;
}

// With manual time and one iteration, each repetition is one sample, so the body must call
// SetIterationTime itself. The body is captured by copy because it runs long after this call
// returns.
void Register(const std::string& name, int repetitions,
              const std::function<void(benchmark::State&)>& body) {
  // What earlier measurements wrote and left dirty is written back before each one, untimed:
  // else an installation's disk reset, which waits for all of the file system's dirty pages,
  // pays for the copies of 512 MiB run before it (medians of 57 ms against 37 ms alone).
  benchmark::RegisterBenchmark(name.c_str(),
                               [body](benchmark::State& state) {
                                 sync();
                                 body(state);
                               })
      ->UseManualTime()
      ->Iterations(1)
      ->Repetitions(repetitions)
      ->Unit(benchmark::kMillisecond);
}

std::int64_t NowNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double SecondsSince(std::int64_t start_nanoseconds) {
  return static_cast<double>(NowNanoseconds() - start_nanoseconds) / 1e9;
}

void AppendData(int fd, std::uint64_t size, std::uint64_t seed) {
  std::vector<std::uint64_t> block(1 << 17);  // 1 MiB
  // The same size and seed give the same bytes. The added 1 keeps seed 0 from starting the
  // xorshift at zero, where it would stay.
  std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  while (size > 0) {
    // A size of 2,500,000 goes out as two chunks of 1,048,576 bytes and one of 402,848. A chunk of
    // 10 bytes fills (10 + 7) / 8 = 2 words and writes only its 10 bytes.
    const std::size_t chunk =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, block.size() * sizeof block[0]));
    // Only the words this chunk takes, so that small files stay cheap to make.
    for (std::size_t i = 0; i < (chunk + sizeof block[0] - 1) / sizeof block[0]; ++i) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      block[i] = x;
    }
    const char* bytes = reinterpret_cast<const char*>(block.data());
    std::size_t done = 0;
    // write may take fewer bytes than asked, so each turn goes on from what is done.
    while (done < chunk) {
      ssize_t put = ::write(fd, bytes + done, chunk - done);
      if (put <= 0) throw std::runtime_error("cannot write the material files");
      done += static_cast<std::size_t>(put);
    }
    size -= chunk;
  }
}

void WriteDataFile(const fs::path& path, std::uint64_t size, std::uint64_t seed) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + path.string());
  AppendData(fd, size, seed);
  ::close(fd);
}

// Takes a file as well as a directory, and a path that does not exist is no error.
void RemoveTree(const fs::path& path) {
  std::error_code error;
  fs::remove_all(path, error);
}

void MakeEmptyDirectory(const fs::path& path) {
  RemoveTree(path);
  fs::create_directories(path);
}

// The format must take exactly one int; results longer than 31 characters are cut.
std::string NumberedName(const char* format, int number) {
  char name[32];
  std::snprintf(name, sizeof name, format, number);
  return name;
}

// Numbers start at 1. Files already there under these names are emptied, so a partly filled
// directory can be topped up.
void MakeEmptyFiles(const fs::path& directory, const char* format, int count) {
  for (int i = 1; i <= count; ++i) {
    int fd =
        ::open((directory / NumberedName(format, i)).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create the entries in " + directory.string());
    ::close(fd);
  }
}

void MakeDirectoryOfEntries(const fs::path& directory, int count) {
  MakeEmptyDirectory(directory);
  MakeEmptyFiles(directory, "F%07d.DAT", count);
}

// With a budget of 40 s and limits 3 and 15, runs of 0.5 s fit 80 times and get 15, runs of 6 s
// get 6, and runs of 30 s get 3, over the budget. The lower limit wins, and fewest must not exceed
// most.
int RepetitionsWithin(double seconds_each, double budget_seconds, int fewest, int most) {
  const double fitting = seconds_each > 0 ? budget_seconds / seconds_each : most;
  return static_cast<int>(
      std::clamp(fitting, static_cast<double>(fewest), static_cast<double>(most)));
}

std::string Tool(const std::string& name) {
  static std::map<std::string, std::string> found;
  auto it = found.find(name);
  if (it != found.end()) return it->second;
  const char* path = std::getenv("PATH");
  std::string directories = path ? path : "/usr/bin:/bin";
  std::size_t begin = 0;
  // The <= admits an empty last entry: a PATH ending in a colon also tries the bare name, relative
  // to the current directory.
  while (begin <= directories.size()) {
    std::size_t end = directories.find(':', begin);
    if (end == std::string::npos) end = directories.size();
    const fs::path candidate = fs::path(directories.substr(begin, end - begin)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return found[name] = candidate.string();
    begin = end + 1;
  }
  throw std::runtime_error(name + " not found on PATH");
}

// argv[0] must be a path, since posix_spawn does not search PATH; Tool supplies one.
ChildRun RunChild(const std::vector<std::string>& argv, const fs::path& directory) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // Actions run in the order added, so stdout already points to /dev/null when stderr is made its
  // copy.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());

  ChildRun run;
  const std::int64_t start = NowNanoseconds();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " + argv[0]);
  int status = 0;
  // A wait interrupted by a signal is taken up again.
  while (::waitpid(pid, &status, 0) < 0) {
  }
  run.seconds = SecondsSince(start);
  // A child killed by signal 9 reports 137.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

// `expected` lets a run count as good with a status other than 0, as the start-up runs do when
// their keys run out.
void RegisterChildRuns(const std::string& name, int repetitions,
                       const std::function<ChildRun()>& run, const std::string& failure,
                       int expected) {
  Register(name, repetitions, [=](benchmark::State& state) {
    for (auto _ : state) {
      const ChildRun child = run();
      state.SetIterationTime(child.seconds);
      if (child.status != expected) state.SkipWithError(failure.c_str());
    }
  });
}

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string Milliseconds(double seconds) {
  const double ms = seconds * 1000;
  // Decimals shrink as the figure grows: 5.70 ms, 57.4 ms, 250 ms.
  return Fixed(ms, ms < 10 ? 2 : ms < 100 ? 1 : 0) + " ms";
}

}  // namespace einricht::bench

// Font extraction: each pass of ExtractFontFiles over a full PACK.DAT (744 entries, 256 MiB)
// beside the minimal program that makes the same files the same way (186 files each, as the pass
// makes them; one stream into one file would be no peer), and the system calls a pass makes per
// file.
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

#include "bench.h"
#include "font_archive_writer.h"
#include "steps/font_archive.h"
#include "steps/fonts.h"

namespace einricht::bench {
namespace {

constexpr std::uint64_t kArchiveData = 256ull << 20;
// The passes' times fall in two groups about a fifth apart on both sides alike (the machine, not
// the program): enough repetitions that the medians fall in the same one.
constexpr int kPassRepetitions = 15;
const char* const kPasses[] = {".SCR", ".09P", ".24P", ".LAS"};
constexpr std::size_t kPassCount = std::size(kPasses);
constexpr std::size_t kEntriesPerPass = kFontEntrySlots / kPassCount;  // 186

std::int64_t pass_bytes[kPassCount];

// The pass whose system calls are counted; every pass finds the same directory.
constexpr std::size_t kCountedPass = 0;
constexpr const char* kNoPass = ".NON";  // an extension no entry has: the pass's fixed cost

std::string Name(std::size_t pass, const char* tool) {
  return std::string("fonts/") + tool + "/" + kPasses[pass];
}

std::string FontName(std::size_t pass, std::size_t number) {
  char name[16];
  std::snprintf(name, sizeof name, "F%03zu%s", number, kPasses[pass]);
  return name;
}

fs::path ListPath(const fs::path& lists, std::size_t pass) {
  return lists / (std::string("list") + kPasses[pass]);
}

void RemovePassFiles(const fs::path& fonts, std::size_t pass) {
  for (std::size_t n = 1; n <= kEntriesPerPass; ++n) RemoveTree(fonts / FontName(pass, n));
}

// The archive's entries grouped by pass, so that each pass reads one stretch of the file.
// Beside it, each pass's entries as the minimal program reads them: "OFFSET SIZE NAME".
void WriteArchive(const fs::path& path, const fs::path& lists) {
  tools::PackContents contents;
  contents.base_path = "C:\\TALVEK\\FONTS\\";
  std::int64_t offset = kFontDataStart;
  std::size_t index = 0;
  for (std::size_t pass = 0; pass < kPassCount; ++pass) {
    const std::int64_t pass_start = offset;
    std::ofstream list(ListPath(lists, pass));
    for (std::size_t n = 1; n <= kEntriesPerPass; ++n, ++index) {
      const std::int64_t size = static_cast<std::int64_t>(kArchiveData / kFontEntrySlots +
                                                          (index < kArchiveData % kFontEntrySlots));
      tools::PackEntry entry;
      entry.path = contents.base_path + FontName(pass, n);
      entry.offset = static_cast<std::int32_t>(offset);
      entry.size = static_cast<std::int32_t>(size);
      contents.entries.push_back(entry);
      list << offset << ' ' << size << ' ' << FontName(pass, n) << '\n';
      offset += size;
    }
    pass_bytes[pass] = offset - pass_start;
  }
  std::string header, error;
  if (!tools::BuildFontArchive(contents, header, error)) throw std::runtime_error(error);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || ::write(fd, header.data(), header.size()) != static_cast<ssize_t>(header.size()))
    throw std::runtime_error("cannot write " + path.string());
  AppendData(fd, kArchiveData, 744);
  ::close(fd);
}

bool ExtractPass(const fs::path& drive, const std::string& extension, double& seconds,
                 std::string& error) {
  InProcessWorld world({{'A', drive}, {'C', drive}}, "C:\\");
  const std::int64_t start = NowNanoseconds();
  const bool done = world.Run([&] { ExtractFontFiles("C:\\FONTS\\", extension); }, error);
  seconds = SecondsSince(start);
  return done;
}

// The minimal program's own time for one pass; negative when it failed.
double MinimalPass(const Config& config, const fs::path& fonts, const fs::path& list,
                   const fs::path& figure) {
  const ChildRun run = RunChild({config.minimal_font_pass.string(), (fonts / "PACK.DAT").string(),
                                 list.string(), fonts.string(), figure.string()});
  if (run.status != 0) return -1;
  double seconds = -1;
  std::ifstream(figure) >> seconds;
  return seconds;
}

// Per font file: the calls of a pass beyond those of a pass that makes no file, for the
// installer's pass (this program again, in a process of its own) and the minimal program.
void CountPassCalls(const Config& config, const fs::path& drive, const fs::path& lists) {
  const fs::path fonts = drive / "FONTS";
  const fs::path summary = config.work / "strace.txt";
  const fs::path empty_list = lists / "list.none";
  const fs::path figure = config.work / "minimal-seconds";
  std::ofstream{empty_list};
  Results& results = Collected();
  try {
    Tool("strace");
  } catch (const std::runtime_error&) {
    results.notes["calls/missing"] = "needs strace (Debian strace; bench/run installs it)";
    return;
  }
  bool traced = true;
  auto count = [&](const std::vector<std::string>& command) {
    CallCounts counts;
    if (traced && !CountSystemCalls(command, summary, counts)) traced = false;
    return counts;
  };
  const std::string extension = kPasses[kCountedPass];
  RemovePassFiles(fonts, kCountedPass);
  const CallCounts pass = count({config.self.string(), "--font-pass", drive.string(), extension});
  const CallCounts no_pass = count({config.self.string(), "--font-pass", drive.string(), kNoPass});
  RemovePassFiles(fonts, kCountedPass);
  const std::vector<std::string> minimal{config.minimal_font_pass.string(),
                                         (fonts / "PACK.DAT").string()};
  auto minimal_with = [&](const fs::path& list) {
    std::vector<std::string> command = minimal;
    command.insert(command.end(), {list.string(), fonts.string(), figure.string()});
    return count(command);
  };
  const CallCounts minimal_pass = minimal_with(ListPath(lists, kCountedPass));
  const CallCounts minimal_none = minimal_with(empty_list);
  if (!traced) {
    // Where tracing is not allowed (a container without ptrace, say) the row says so.
    results.notes["calls/missing"] = "strace could not trace a pass here";
    return;
  }

  const CallCounts per_file = PerUnit(pass, no_pass, kEntriesPerPass);
  const CallCounts minimal_per_file = PerUnit(minimal_pass, minimal_none, kEntriesPerPass);
  results.values["calls/pass"] = TotalCalls(per_file);
  results.values["calls/minimal"] = TotalCalls(minimal_per_file);
  results.notes["calls/pass"] = LargestCalls(per_file, 8);
}

bool SameBytes(const fs::path& a, const fs::path& b) {
  std::ifstream first(a, std::ios::binary), second(b, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(first), {}) ==
         std::string(std::istreambuf_iterator<char>(second), {});
}

}  // namespace

int RunOneFontPass(const fs::path& drive, const std::string& extension) {
  double seconds = 0;
  std::string error;
  if (ExtractPass(drive, extension, seconds, error)) return 0;
  std::cerr << "einricht_bench: font pass: " << error << "\n";
  return 1;
}

void PrepareFonts(const Config& config) {
  const fs::path drive = config.work / "fonts";
  const fs::path fonts = drive / "FONTS";
  const fs::path lists = config.work / "font-lists";
  fs::create_directories(fonts);
  fs::create_directories(lists);
  const fs::path archive = fonts / "PACK.DAT";
  WriteArchive(archive, lists);

  // Every pass once beforehand: each timed pass then finds the fonts of the other three in the
  // directory, as the last pass of an installation does.
  for (std::size_t pass = 0; pass < kPassCount; ++pass) {
    double seconds = 0;
    std::string error;
    if (!ExtractPass(drive, kPasses[pass], seconds, error))
      throw std::runtime_error("font pass: " + error);
  }
  if (fs::file_size(fonts / FontName(3, kEntriesPerPass)) == 0)
    throw std::runtime_error("the font passes wrote nothing");
  // The minimal program must make the very files the pass makes.
  const fs::path pass_made = config.work / "pass-made";
  const fs::path reference = fonts / FontName(3, kEntriesPerPass);
  fs::copy_file(reference, pass_made, fs::copy_options::overwrite_existing);
  RemovePassFiles(fonts, 3);
  if (MinimalPass(config, fonts, ListPath(lists, 3), config.work / "minimal-seconds") < 0)
    throw std::runtime_error("the minimal font pass failed");
  if (!SameBytes(reference, pass_made))
    throw std::runtime_error("the minimal font pass makes other files than the pass");
  CountPassCalls(config, drive, lists);

  for (std::size_t pass = 0; pass < kPassCount; ++pass) {
    Register(Name(pass, "ExtractFontFiles"), kPassRepetitions, [=](benchmark::State& state) {
      for (auto _ : state) {
        RemovePassFiles(fonts, pass);
        double seconds = 0;
        std::string error;
        const bool done = ExtractPass(drive, kPasses[pass], seconds, error);
        state.SetIterationTime(seconds);
        if (!done) state.SkipWithError(error.c_str());
      }
    });
    Register(Name(pass, "minimal"), kPassRepetitions, [=](benchmark::State& state) {
      const fs::path figure = config.work / "minimal-seconds";
      for (auto _ : state) {
        RemovePassFiles(fonts, pass);
        const double seconds = MinimalPass(config, fonts, ListPath(lists, pass), figure);
        state.SetIterationTime(seconds < 0 ? 0 : seconds);
        if (seconds < 0) state.SkipWithError("the minimal font pass failed");
      }
    });
  }
}

std::vector<Row> FontRows(const Results& results) {
  std::vector<Row> rows;
  for (std::size_t pass = 0; pass < kPassCount; ++pass) {
    const double own = results.Median(Name(pass, "ExtractFontFiles"));
    const double minimal = results.Median(Name(pass, "minimal"));
    const std::string what = std::string("2 fonts pass ") + kPasses[pass] + ": " +
                             std::to_string(kEntriesPerPass) + " files, " +
                             Fixed(static_cast<double>(pass_bytes[pass]) / (1 << 20), 0) + " MiB";
    if (own > 0 && minimal > 0) {
      const double ratio = minimal / own;
      rows.push_back({what + " / the minimal program", Fixed(ratio, 2) + " of its throughput",
                      ">= 0.90", ratio >= 0.9,
                      "pass " + Milliseconds(own) + ", minimal program " + Milliseconds(minimal)});
    }
  }
  const std::string what = std::string("2 system calls per font file (strace -c -f, pass ") +
                           kPasses[kCountedPass] + ")";
  if (auto missing = results.notes.find("calls/missing"); missing != results.notes.end()) {
    rows.push_back({what, missing->second, "<= 20", false, "", false});
  } else if (const double calls = results.Value("calls/pass"); calls > 0) {
    rows.push_back({what, Fixed(calls, 1), "<= 20", calls <= 20,
                    "minimal program " + Fixed(results.Value("calls/minimal"), 1) +
                        "; the pass: " + results.notes.at("calls/pass")});
  }
  return rows;
}

}  // namespace einricht::bench

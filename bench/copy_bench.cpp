// File copy: CopyOneFile beside dd with 65535-byte blocks (the same transfers) and beside cp
// (which moves the data inside the kernel), on the same filesystem, all warm in the page cache.
// All three are whole processes timed from spawn to reaping (CopyOneFile in copy_driver), so
// each pays its exec; a process that does nothing shows what that is. Each writes a fresh file:
// replacing one costs every side alike (ext4 flushes the new file and drops the old one's pages
// at the rename or truncation over it).
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "bench.h"

namespace einricht::bench {
namespace {

struct CopyCase {
  const char* label;
  std::uint64_t mebibytes;
  const char* dos_name;
  int repetitions;
  bool against_cp;  // a goal against cp where the data, not the processes' start, decides
};

constexpr int kNothingRepetitions = 31;
constexpr const char* kNothing = "copy/nothing";

constexpr CopyCase kCopyCases[] = {
    {"1 MiB", 1, "S1.DAT", 31, false},
    {"64 MiB", 64, "S64.DAT", 9, false},
    {"512 MiB", 512, "S512.DAT", 9, true},
};

std::string Name(const CopyCase& c, const char* tool) {
  return std::string("copy/") + tool + "/" + c.label;
}

// Untimed: a fast copy counts only when it is a copy.
bool SameBytes(const fs::path& a, const fs::path& b) {
  std::ifstream first(a, std::ios::binary);
  std::ifstream second(b, std::ios::binary);
  std::vector<char> one(1 << 20);
  std::vector<char> other(one.size());
  while (first && second) {
    first.read(one.data(), static_cast<std::streamsize>(one.size()));
    second.read(other.data(), static_cast<std::streamsize>(other.size()));
    if (first.gcount() != second.gcount() ||
        !std::equal(one.begin(), one.begin() + first.gcount(), other.begin())) {
      return false;
    }
  }
  return first.eof() && second.eof();
}

}  // namespace

void PrepareCopy(const Config& config) {
  const fs::path drive = config.work / "copy";
  fs::create_directories(drive);
  for (const CopyCase& c : kCopyCases) {
    const fs::path source = drive / c.dos_name;
    const fs::path output = drive / "OUT.DAT";
    WriteDataFile(source, c.mebibytes << 20, c.mebibytes);

    Register(Name(c, "CopyOneFile"), c.repetitions, [=](benchmark::State& state) {
      for (auto _ : state) {
        RemoveTree(output);
        ChildRun run = RunChild(
            {config.copy_driver.string(), drive.string(), c.dos_name, output.filename().string()});
        state.SetIterationTime(run.seconds);
        if (run.status != 0) state.SkipWithError("the copy driver failed");
        if (run.status == 0 && !SameBytes(source, output)) state.SkipWithError("the copy differs");
      }
    });
    RegisterChildRuns(
        Name(c, "dd"), c.repetitions,
        [=] {
          RemoveTree(output);
          return RunChild({Tool("dd"), "if=" + source.string(), "of=" + output.string(), "bs=65535",
                           "status=none"});
        },
        "dd failed");
    RegisterChildRuns(
        Name(c, "cp"), c.repetitions,
        [=] {
          RemoveTree(output);
          return RunChild({Tool("cp"), source.string(), output.string()});
        },
        "cp failed");
  }
  RegisterChildRuns(
      kNothing, kNothingRepetitions, [=] { return RunChild({Tool("true")}); }, "true failed");
}

std::vector<Row> CopyRows(const Results& results) {
  std::vector<Row> rows;
  const std::string nothing =
      ", a process doing nothing (true) " + Milliseconds(results.Median(kNothing));
  for (const CopyCase& c : kCopyCases) {
    const double own = results.Median(Name(c, "CopyOneFile"));
    const double dd = results.Median(Name(c, "dd"));
    const double cp = results.Median(Name(c, "cp"));
    if (own <= 0 || dd <= 0) continue;
    const double versus_dd = dd / own;
    rows.push_back(
        {std::string("1 copy ") + c.label + ": a process of CopyOneFile / a process of dd bs=65535",
         Fixed(versus_dd, 2) + " of dd's throughput", ">= 0.90", versus_dd >= 0.9,
         "CopyOneFile's process " + Milliseconds(own) + ", dd " + Milliseconds(dd) + nothing});
    if (cp > 0) {
      const double versus_cp = cp / own;
      rows.push_back({std::string("  copy ") + c.label + ": a process of CopyOneFile / of cp",
                      Fixed(versus_cp, 2) + " of cp's throughput", c.against_cp ? ">= 0.90" : "",
                      versus_cp >= 0.9, "cp " + Milliseconds(cp)});
    }
  }
  return rows;
}

}  // namespace einricht::bench

// File copy: CopyOneFile beside dd with 65535-byte blocks (the same transfers) and beside cp
// (which moves the data inside the kernel), on the same filesystem, all warm in the page cache.
#include <string>

#include "bench.h"
#include "services/file_copy.h"

namespace einricht::bench {
namespace {

struct CopyCase {
  const char* label;
  std::uint64_t mebibytes;
  const char* dos_name;
  int repetitions;
  bool against_cp;  // a goal against cp; at the smaller sizes cp's exec dominates its time
};

constexpr CopyCase kCopyCases[] = {
    {"1 MiB", 1, "S1.DAT", 31, false},
    {"64 MiB", 64, "S64.DAT", 9, false},
    {"512 MiB", 512, "S512.DAT", 5, true},
};

std::string Name(const CopyCase& c, const char* tool) {
  return std::string("copy/") + tool + "/" + c.label;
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
        InProcessWorld world({{'A', drive}, {'C', drive}}, "C:\\");
        std::string error;
        const std::int64_t start = NowNanoseconds();
        const bool done =
            world.Run([&] { CopyOneFile(std::string("C:\\") + c.dos_name, "C:\\OUT.DAT"); }, error);
        state.SetIterationTime(SecondsSince(start));
        if (!done) state.SkipWithError(error.c_str());
      }
    });
    Register(Name(c, "dd"), c.repetitions, [=](benchmark::State& state) {
      for (auto _ : state) {
        RemoveTree(output);
        ChildRun run = RunChild({Tool("dd"), "if=" + source.string(), "of=" + output.string(),
                                 "bs=65535", "status=none"});
        state.SetIterationTime(run.seconds);
        if (run.status != 0) state.SkipWithError("dd failed");
      }
    });
    Register(Name(c, "cp"), c.repetitions, [=](benchmark::State& state) {
      for (auto _ : state) {
        RemoveTree(output);
        ChildRun run = RunChild({Tool("cp"), source.string(), output.string()});
        state.SetIterationTime(run.seconds);
        if (run.status != 0) state.SkipWithError("cp failed");
      }
    });
  }
}

std::vector<Row> CopyRows(const Results& results) {
  std::vector<Row> rows;
  for (const CopyCase& c : kCopyCases) {
    const double own = results.Median(Name(c, "CopyOneFile"));
    const double dd = results.Median(Name(c, "dd"));
    const double cp = results.Median(Name(c, "cp"));
    if (own <= 0 || dd <= 0) continue;
    const double versus_dd = dd / own;
    rows.push_back({std::string("1 copy ") + c.label + ": CopyOneFile / dd bs=65535",
                    Fixed(versus_dd, 2) + " of dd's throughput", ">= 0.90", versus_dd >= 0.9,
                    "CopyOneFile " + Milliseconds(own) + ", dd " + Milliseconds(dd)});
    if (cp > 0) {
      const double versus_cp = cp / own;
      rows.push_back({std::string("  copy ") + c.label + ": CopyOneFile / cp",
                      Fixed(versus_cp, 2) + " of cp's throughput", c.against_cp ? ">= 0.90" : "",
                      versus_cp >= 0.9, "cp " + Milliseconds(cp)});
    }
  }
  return rows;
}

}  // namespace einricht::bench

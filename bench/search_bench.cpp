// Directory search: a FindFirst/FindNext walk over a directory of 5,000 and one of 50,000
// entries; the cost per entry must not grow with the directory.
#include <string>

#include "bench.h"

namespace einricht::bench {
namespace {

// Times complete FindFirst/FindNext walks over a small and a large directory and compares the cost
// per entry. PrepareSearch makes the material and registers the walks; once they have run,
// SearchRows fetches the medians under the names Name builds, which tie the two halves together.
struct SearchCase {
  const char* directory;
  int entries;
  int repetitions;
};

constexpr SearchCase kSmall{"D5000", 5000, 15};
constexpr SearchCase kLarge{"D50000", 50000, 7};

std::string Name(const SearchCase& c) {
  return std::string("search/") + std::to_string(c.entries);
}

void RegisterSearch(const fs::path& drive, const SearchCase& c) {
  Register(Name(c), c.repetitions, [=](benchmark::State& state) {
    for (auto _ : state) {
      // A new world for each run, built before the clock starts.
      InProcessWorld world({{'C', drive}}, "C:\\");
      DirectorySearch search;
      int found = 0;
      const std::int64_t start = NowNanoseconds();
      for (int status =
               world.dos().FindFirst(std::string("C:\\") + c.directory + "\\*.*", kArchive, search);
           status == 0; status = world.dos().FindNext(search)) {
        ++found;
      }
      state.SetIterationTime(SecondsSince(start));
      // An error ends the loop just as the end of the directory does, so the count tells a short
      // walk from a complete one.
      if (found != c.entries) state.SkipWithError("the search missed entries");
    }
  });
}

}  // namespace

void PrepareSearch(const Config& config) {
  const fs::path drive = config.work / "search";
  for (const SearchCase& c : {kSmall, kLarge}) {
    MakeDirectoryOfEntries(drive / c.directory, c.entries);
    RegisterSearch(drive, c);
  }
}

std::vector<Row> SearchRows(const Results& results) {
  const double small = results.Median(Name(kSmall)) / kSmall.entries;
  const double large = results.Median(Name(kLarge)) / kLarge.entries;
  // Median gives 0 when no sample exists, and then no row is made. For example, 5 ms over 5,000
  // entries is 1,000 ns each and 60 ms over 50,000 is 1,200 ns, a ratio of 1.20, which meets the
  // goal.
  if (small <= 0 || large <= 0) return {};
  const double ratio = large / small;
  return {{"4 directory search, per entry: 50,000 entries / 5,000",
           Fixed(ratio, 2) + " x the time per entry", "<= 1.30", ratio <= 1.3,
           Fixed(small * 1e9, 0) + " ns and " + Fixed(large * 1e9, 0) + " ns per entry"}};
}

}  // namespace einricht::bench

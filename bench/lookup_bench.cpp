// Lookup cost: what the installer pays per file it creates in a directory (a DirectoryExists
// search of *.*, then create and close), in a directory of 50,000 entries against one of 500.
// The files are made in one operation, as a copy of a group makes them, after the operation's
// one reading of the directory, which is timed on its own beside them.
#include <string>

#include "bench.h"

namespace einricht::bench {
namespace {

struct LookupCase {
  const char* directory;
  int entries;
  int repetitions;
};

constexpr LookupCase kFew{"L500", 500, 15};
constexpr LookupCase kMany{"L50000", 50000, 9};
constexpr int kCreatesPerRun = 100;
constexpr std::uint8_t kAnyEntry = 63;  // the mask of the installer's existence search
constexpr const char* kNewName = "N%07d.NEW";
constexpr const char* kAbsentName = "FEHLT.NEW";

std::string Name(const LookupCase& c) {
  return std::string("lookup/") + std::to_string(c.entries);
}

std::string ReadingName(const LookupCase& c) {
  return std::string("lookup-reading/") + std::to_string(c.entries);
}

// The lookup of a name the directory lacks: what makes an operation read it.
int LookUpAbsent(Dos& dos, const std::string& directory) {
  FileHandle handle = 0;
  const int code = dos.OpenFile(directory + kAbsentName, 0, handle);
  if (code == 0) dos.CloseFile(handle);
  return code == 2 ? 0 : code == 0 ? 80 : code;
}

// One file as the installer makes each font and copy: exists-check, create aside, close.
int CheckCreateClose(Dos& dos, const std::string& directory, const std::string& name) {
  DirectorySearch search;
  const int found = dos.FindFirst(directory + "*.*", kAnyEntry, search);
  if (found != 0) return found;
  FileHandle handle = 0;
  if (int code = dos.CreateFile(directory + name, handle, CreateMode::kReplaceWhenClosed))
    return code;
  return dos.CloseFile(handle);
}

void RegisterLookup(const fs::path& drive, const LookupCase& c) {
  const fs::path host_directory = drive / c.directory;
  const std::string directory = std::string("C:\\") + c.directory + "\\";
  Register(Name(c), c.repetitions, [=](benchmark::State& state) {
    for (auto _ : state) {
      InProcessWorld world({{'C', drive}}, "C:\\");
      int failure = LookUpAbsent(world.dos(), directory);
      const std::int64_t start = NowNanoseconds();
      for (int i = 1; i <= kCreatesPerRun && failure == 0; ++i)
        failure = CheckCreateClose(world.dos(), directory, NumberedName(kNewName, i));
      state.SetIterationTime(SecondsSince(start) / kCreatesPerRun);
      // The directory keeps its size for the next run.
      for (int i = 1; i <= kCreatesPerRun; ++i)
        RemoveTree(host_directory / NumberedName(kNewName, i));
      if (failure != 0) {
        state.SkipWithError(("the lookup answered " + std::to_string(failure)).c_str());
      }
    }
  });
  Register(ReadingName(c), c.repetitions, [=](benchmark::State& state) {
    for (auto _ : state) {
      InProcessWorld world({{'C', drive}}, "C:\\");
      const std::int64_t start = NowNanoseconds();
      const int failure = LookUpAbsent(world.dos(), directory);
      state.SetIterationTime(SecondsSince(start));
      if (failure != 0) {
        state.SkipWithError(("the lookup answered " + std::to_string(failure)).c_str());
      }
    }
  });
}

}  // namespace

void PrepareLookup(const Config& config) {
  const fs::path drive = config.work / "lookup";
  for (const LookupCase& c : {kFew, kMany}) {
    MakeDirectoryOfEntries(drive / c.directory, c.entries);
    RegisterLookup(drive, c);
  }
}

std::vector<Row> LookupRows(const Results& results) {
  const double few = results.Median(Name(kFew));
  const double many = results.Median(Name(kMany));
  if (few <= 0 || many <= 0) return {};
  const double ratio = many / few;
  std::string detail = Fixed(few * 1e6, 1) + " µs and " + Fixed(many * 1e6, 1) + " µs per file";
  const double few_reading = results.Median(ReadingName(kFew));
  const double many_reading = results.Median(ReadingName(kMany));
  if (few_reading > 0 && many_reading > 0) {
    detail += "; the operation's one reading of the directory before them " +
              Milliseconds(few_reading) + " and " + Milliseconds(many_reading);
  }
  return {{"4 exists-check + create + close, in one operation: 50,000 entries / 500",
           Fixed(ratio, 2) + " x the time", "<= 2.00", ratio <= 2, detail}};
}

}  // namespace einricht::bench

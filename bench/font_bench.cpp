// Font extraction: each pass of ExtractFontFiles over a full PACK.DAT (744 entries, 256 MiB)
// beside dd moving the same bytes in 65000-byte blocks.
#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "bench.h"
#include "font_archive_writer.h"
#include "steps/font_archive.h"
#include "steps/fonts.h"

namespace einricht::bench {
namespace {

constexpr std::uint64_t kArchiveData = 256ull << 20;
constexpr int kPassRepetitions = 7;
const char* const kPasses[] = {".SCR", ".09P", ".24P", ".LAS"};
constexpr std::size_t kPassCount = std::size(kPasses);
constexpr std::size_t kEntriesPerPass = kFontEntrySlots / kPassCount;  // 186

struct PassRange {
  std::int64_t offset = 0;
  std::int64_t bytes = 0;
};
PassRange pass_ranges[kPassCount];

std::string Name(std::size_t pass, const char* tool) {
  return std::string("fonts/") + tool + "/" + kPasses[pass];
}

std::string FontName(std::size_t pass, std::size_t number) {
  char name[16];
  std::snprintf(name, sizeof name, "F%03zu%s", number, kPasses[pass]);
  return name;
}

// The archive's entries grouped by pass, so that each pass reads one stretch of the file.
void WriteArchive(const fs::path& path) {
  tools::PackContents contents;
  contents.base_path = "C:\\TALVEK\\FONTS\\";
  std::int64_t offset = kFontDataStart;
  std::size_t index = 0;
  for (std::size_t pass = 0; pass < kPassCount; ++pass) {
    pass_ranges[pass].offset = offset;
    for (std::size_t n = 1; n <= kEntriesPerPass; ++n, ++index) {
      const std::int64_t size = static_cast<std::int64_t>(kArchiveData / kFontEntrySlots +
                                                          (index < kArchiveData % kFontEntrySlots));
      tools::PackEntry entry;
      entry.path = contents.base_path + FontName(pass, n);
      entry.offset = static_cast<std::int32_t>(offset);
      entry.size = static_cast<std::int32_t>(size);
      contents.entries.push_back(entry);
      offset += size;
    }
    pass_ranges[pass].bytes = offset - pass_ranges[pass].offset;
  }
  std::string header, error;
  if (!tools::BuildFontArchive(contents, header, error)) throw std::runtime_error(error);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || ::write(fd, header.data(), header.size()) != static_cast<ssize_t>(header.size()))
    throw std::runtime_error("cannot write " + path.string());
  AppendData(fd, kArchiveData, 744);
  ::close(fd);
}

bool ExtractPass(const fs::path& drive, std::size_t pass, double& seconds, std::string& error) {
  InProcessWorld world({{'A', drive}, {'C', drive}}, "C:\\");
  const std::int64_t start = NowNanoseconds();
  const bool done = world.Run([&] { ExtractFontFiles("C:\\FONTS\\", kPasses[pass]); }, error);
  seconds = SecondsSince(start);
  return done;
}

}  // namespace

void PrepareFonts(const Config& config) {
  const fs::path drive = config.work / "fonts";
  const fs::path fonts = drive / "FONTS";
  fs::create_directories(fonts);
  const fs::path archive = fonts / "PACK.DAT";
  WriteArchive(archive);

  // Every pass once beforehand: each timed pass then finds the fonts of the other three in the
  // directory, as the last pass of an installation does.
  for (std::size_t pass = 0; pass < kPassCount; ++pass) {
    double seconds = 0;
    std::string error;
    if (!ExtractPass(drive, pass, seconds, error)) throw std::runtime_error("font pass: " + error);
  }
  if (fs::file_size(fonts / FontName(3, kEntriesPerPass)) == 0)
    throw std::runtime_error("the font passes wrote nothing");

  for (std::size_t pass = 0; pass < kPassCount; ++pass) {
    Register(Name(pass, "ExtractFontFiles"), kPassRepetitions, [=](benchmark::State& state) {
      for (auto _ : state) {
        for (std::size_t n = 1; n <= kEntriesPerPass; ++n) RemoveTree(fonts / FontName(pass, n));
        double seconds = 0;
        std::string error;
        const bool done = ExtractPass(drive, pass, seconds, error);
        state.SetIterationTime(seconds);
        if (!done) state.SkipWithError(error.c_str());
      }
    });
    Register(Name(pass, "dd"), kPassRepetitions, [=](benchmark::State& state) {
      const fs::path output = drive / "DD.OUT";
      for (auto _ : state) {
        RemoveTree(output);
        ChildRun run = RunChild(
            {Tool("dd"), "if=" + archive.string(), "of=" + output.string(), "bs=65000",
             "iflag=skip_bytes,count_bytes", "skip=" + std::to_string(pass_ranges[pass].offset),
             "count=" + std::to_string(pass_ranges[pass].bytes), "status=none"});
        state.SetIterationTime(run.seconds);
        if (run.status != 0) state.SkipWithError("dd failed");
      }
    });
  }
}

std::vector<Row> FontRows(const Results& results) {
  std::vector<Row> rows;
  for (std::size_t pass = 0; pass < kPassCount; ++pass) {
    const double own = results.Median(Name(pass, "ExtractFontFiles"));
    const double dd = results.Median(Name(pass, "dd"));
    if (own <= 0 || dd <= 0) continue;
    const double ratio = dd / own;
    rows.push_back({std::string("2 fonts pass ") + kPasses[pass] + ": " +
                        std::to_string(kEntriesPerPass) + " files, " +
                        Fixed(static_cast<double>(pass_ranges[pass].bytes) / (1 << 20), 0) +
                        " MiB / dd bs=65000",
                    Fixed(ratio, 2) + " of dd's throughput", ">= 0.90", ratio >= 0.9,
                    "pass " + Milliseconds(own) + ", dd " + Milliseconds(dd)});
  }
  return rows;
}

}  // namespace einricht::bench

// The kept fuzz corpus, seeds and every input that once broke something, replayed through the
// fuzz targets' own entries: a broken promise aborts the test binary.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/entries/fuzz_entries.h"
#include "shared/program_state.h"

namespace einricht {
namespace {

namespace fs = std::filesystem;

struct Target {
  const char* name;
  int (*entry)(const std::uint8_t*, std::size_t);
};

const Target kTargets[] = {
    {"font_archive", fuzz::FuzzFontArchive}, {"data_files", fuzz::FuzzDataFiles},
    {"key_script", fuzz::FuzzKeyScript},     {"answers", fuzz::FuzzAnswers},
    {"dialogs", fuzz::FuzzDialogs},          {"fat_image", fuzz::FuzzFatImage},
    {"dos_channel", fuzz::FuzzDosChannel},   {"archived_image", fuzz::FuzzArchivedImage},
};

TEST(FuzzCorpusTest, EveryKeptInputRunsThroughItsTarget) {
  for (const Target& target : kTargets) {
    const fs::path directory = fs::path(EINRICHT_SOURCE_DIR) / "fuzz" / "corpus" / target.name;
    int replayed = 0;
    for (const fs::directory_entry& file : fs::directory_iterator(directory)) {
      SCOPED_TRACE(file.path().string());
      std::ifstream in(file.path(), std::ios::binary);
      const std::string bytes(std::istreambuf_iterator<char>(in), {});
      EXPECT_EQ(target.entry(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
      ++replayed;
    }
    EXPECT_GT(replayed, 0) << target.name << " has no kept inputs";
  }
  EXPECT_EQ(platform.dos, nullptr);  // each entry leaves the platform as it found it
}

}  // namespace
}  // namespace einricht

// Files too large for DOS met by the real binary: a diskette file of 2 GiB or more in a group
// ends the installation with a line naming it, and nothing of it is written.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/e2e_world.h"

#include "platform/exit_codes.h"

namespace einricht::e2e {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kFromDiskette = {"--cd", "A:\\", "--program", "A:\\EINRICHT.EXE"};
constexpr char kDeskJetKeys[] = "<Return> <Up> <Return> <Esc> <Return>";

// Makes a sparse file of `size` bytes; false when the file system would really store them.
bool MakeSparseFile(const fs::path& path, std::uintmax_t size) {
  { std::ofstream(path, std::ios::binary | std::ios::trunc); }
  fs::resize_file(path, size);
  struct stat status;
  return ::stat(path.c_str(), &status) == 0 &&
         static_cast<std::uintmax_t>(status.st_blocks) * 512 < size / 2;
}

std::vector<std::string> FilesWrittenAside(const fs::path& root) {
  std::vector<std::string> found;
  for (const auto& item : fs::recursive_directory_iterator(root))
    if (item.path().filename().string().rfind(".einricht-", 0) == 0)
      found.push_back(item.path().string());
  return found;
}

TEST(LargeFileE2eTest, ADisketteFileOf2GiBOrMoreEndsTheCopyNamingIt) {
  E2eWorld world;
  world.MakeDemoWorld();
  // 1000 bytes beyond what a 32-bit size holds: a capped size would copy all but those.
  if (!MakeSparseFile(world.Drive('A') / "TALVEK" / "TEXTE" / "BIG.DAT", 2147484648u))
    GTEST_SKIP() << "the temporary directory's file system makes no sparse files";

  const RunResult result = world.Run(kDeskJetKeys, kFromDiskette);
  EXPECT_EQ(result.exit_code, kExitFailed) << result.TraceText();
  EXPECT_EQ(result.Last().RowText(1), "Fehler:Datei zu groß (ab 2 GB):A:\\TALVEK\\TEXTE\\BIG.DAT")
      << result.TraceText();
  EXPECT_FALSE(result.Last().Contains("fertig installiert"));
  EXPECT_FALSE(world.Exists('C', "TALVEK/TEXTE/BIG.DAT"));
  EXPECT_TRUE(result.TraceStarting("create C:\\TALVEK\\TEXTE\\BIG.DAT").empty());
  EXPECT_EQ(FilesWrittenAside(world.Drive('C')), std::vector<std::string>{});
  ASSERT_FALSE(result.trace.empty());
  EXPECT_EQ(result.trace.back(), "exit 1");
}

}  // namespace
}  // namespace einricht::e2e

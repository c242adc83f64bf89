// Output files: what was written is in the file at once, and a file that could not take all
// of it says so at the close, with the system's reason.
#include "platform/output_file.h"

#include <gtest/gtest.h>

#include "support/host_files.h"

namespace einricht {
namespace {

TEST(OutputFileTest, WritesAtOnceAndClosesClean) {
  testing::TemporaryDirectory directory{"output"};
  const std::string path = (directory.Path() / "trace").string();
  testing::WriteHostFile(path, "old contents that are longer");
  Result<std::unique_ptr<OutputFile>> opened = OutputFile::Open(path);
  ASSERT_TRUE(opened) << opened.reason();
  OutputFile& file = **opened;
  file.Write("wait 2000\n");
  EXPECT_EQ(testing::ReadHostFileOrEmpty(path), "wait 2000\n") << "emptied, then written at once";
  file.Write("exit 0\n");
  const Result<> closed = file.Close();
  EXPECT_TRUE(closed) << closed.reason();
  EXPECT_EQ(testing::ReadHostFileOrEmpty(path), "wait 2000\nexit 0\n");
}

TEST(OutputFileTest, AFullDeviceIsReportedAtTheClose) {
  Result<std::unique_ptr<OutputFile>> opened = OutputFile::Open("/dev/full");
  if (!opened) GTEST_SKIP() << "/dev/full cannot be opened: " << opened.reason();
  OutputFile& file = **opened;
  file.Write("wait 2000\n");
  file.Write("exit 0\n");
  const Result<> closed = file.Close();
  EXPECT_FALSE(closed);
  EXPECT_EQ(closed.reason(), "No space left on device");
}

TEST(OutputFileTest, AFileThatCannotBeMadeIsRefused) {
  const Result<std::unique_ptr<OutputFile>> opened = OutputFile::Open("/nonexistent-dir/trace");
  EXPECT_FALSE(opened);
  EXPECT_EQ(opened.reason(), "No such file or directory");
}

}  // namespace
}  // namespace einricht

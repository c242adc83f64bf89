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
  std::string reason;
  std::unique_ptr<OutputFile> file = OutputFile::Open(path, reason);
  ASSERT_TRUE(file) << reason;
  file->Write("wait 2000\n");
  EXPECT_EQ(testing::ReadHostFileOrEmpty(path), "wait 2000\n") << "emptied, then written at once";
  file->Write("exit 0\n");
  EXPECT_TRUE(file->Close(reason)) << reason;
  EXPECT_EQ(testing::ReadHostFileOrEmpty(path), "wait 2000\nexit 0\n");
}

TEST(OutputFileTest, AFullDeviceIsReportedAtTheClose) {
  std::string reason;
  std::unique_ptr<OutputFile> file = OutputFile::Open("/dev/full", reason);
  if (!file) GTEST_SKIP() << "/dev/full cannot be opened: " << reason;
  file->Write("wait 2000\n");
  file->Write("exit 0\n");
  EXPECT_FALSE(file->Close(reason));
  EXPECT_EQ(reason, "No space left on device");
}

TEST(OutputFileTest, AFileThatCannotBeMadeIsRefused) {
  std::string reason;
  EXPECT_FALSE(OutputFile::Open("/nonexistent-dir/trace", reason));
  EXPECT_EQ(reason, "No such file or directory");
}

}  // namespace
}  // namespace einricht

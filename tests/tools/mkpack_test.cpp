// The archive maker as a command: what it stores, read back by the setup's own reader, and its
// listing.
#include <gtest/gtest.h>
#include <stdio.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "steps/font_archive.h"
#include "support/host_files.h"

namespace einricht {
namespace {

// Runs the MKPACK_BINARY program through a shell and checks its exit status, its printed text and
// the archive bytes it writes. The fixture puts two small input files into a temporary directory,
// RunMkpack turns an argument string into an Output, and the tests decode the written archive with
// the functions of steps/font_archive.h. The status is -1 when no pipe could be opened or the
// process did not exit normally.
struct Output {
  int status;
  std::string text;
};

// The shell parses the arguments, so callers put DOS paths in single quotes to keep the
// backslashes. With exec the command takes the shell's place, and 2>&1 brings error messages into
// the text too.
Output RunMkpack(const std::string& arguments) {
  // Away from the terminal the tests run in, as every child of a test.
  const std::string command =
      "exec setsid " + std::string(MKPACK_BINARY) + " " + arguments + " 2>&1 </dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  Output output{-1, ""};
  if (pipe == nullptr) return output;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    output.text.append(buffer, n);
  const int status = ::pclose(pipe);
  // pclose gives a wait status, not an exit code; a process ended by a signal has no exit code and
  // becomes -1.
  output.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return output;
}

class MkpackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::WriteHostFile(directory_.Path() / "a.scr", "abc");
    testing::WriteHostFile(directory_.Path() / "b.las", "defgh");
  }
  std::string Path(const char* name) const { return (directory_.Path() / name).string(); }
  std::string Bytes(const char* name) const {
    return testing::ReadHostFileOrEmpty(directory_.Path() / name);
  }

  testing::TemporaryDirectory directory_{"mkpack"};
};

TEST_F(MkpackTest, StoresTheLayoutTheSetupReads) {
  // The overrides stand after a.scr, so they apply to b.las alone.
  const Output made = RunMkpack("create " + Path("PACK.DAT") + " 'C:\\X\\FONTS\\' " +
                                Path("a.scr") + "='C:\\X\\FONTS\\Ä.SCR' --size -1 --offset 7 " +
                                Path("b.las") + "='C:\\X\\FONTS\\B.LAS'");
  ASSERT_EQ(made.status, 0) << made.text;
  const std::string bytes = Bytes("PACK.DAT");
  // The 8 bytes of data are 3 from a.scr and 5 from b.las.
  ASSERT_EQ(bytes.size(), kFontDataStart + 8);
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  EXPECT_EQ(ReadFontCount(data + kFontCountOffset), 2);
  EXPECT_EQ(ReadFontText(data + kFontBasePathOffset).text, "C:\\X\\FONTS\\");
  const FontEntry first = FontEntryAt(data, 1);
  EXPECT_EQ(first.path.text, "C:\\X\\FONTS\\\x8E.SCR");  // code page 437
  EXPECT_EQ(first.offset, 65554);
  EXPECT_EQ(first.size, 3);
  EXPECT_EQ(bytes.substr(65554, 3), "abc");
  const FontEntry second = FontEntryAt(data, 2);
  EXPECT_EQ(second.offset, 7);
  EXPECT_EQ(second.size, -1);
  // The overridden offset and size change only the slot: the data still follows a.scr, at 65554 +
  // 3.
  EXPECT_EQ(bytes.substr(65557), "defgh");

  const Output listed = RunMkpack("list " + Path("PACK.DAT"));
  EXPECT_EQ(listed.status, 0);
  EXPECT_EQ(listed.text,
            "entries 2\nbase C:\\X\\FONTS\\\n1 65554 3 C:\\X\\FONTS\\Ä.SCR\n"
            "2 7 -1 C:\\X\\FONTS\\B.LAS\n");
}

TEST_F(MkpackTest, CountOverrideAndWrongArguments) {
  // 745 is one more than the 744 entries an archive can hold.
  ASSERT_EQ(RunMkpack("create " + Path("P.DAT") + " '' --count 745").status, 0);
  const std::string bytes = Bytes("P.DAT");
  ASSERT_EQ(bytes.size(), kFontDataStart);
  EXPECT_EQ(ReadFontCount(reinterpret_cast<const std::uint8_t*>(bytes.data()) + kFontCountOffset),
            745);

  struct Case {
    std::string arguments;
    int status;
  };
  // The long path has 3 + 77 = 80 characters, one over the limit.
  const Case cases[] = {
      {"", 64},
      {"pack", 64},
      {"create " + Path("P.DAT"), 64},
      {"create " + Path("P.DAT") + " X --count many", 64},
      {"create " + Path("P.DAT") + " X " + Path("a.scr"), 64},
      {"create " + Path("P.DAT") + " X " + Path("fehlt") + "=C:\\A.SCR", 1},
      {"create " + Path("P.DAT") + " X " + Path("a.scr") + "='C:\\" + std::string(77, 'N') + "'",
       64},
      {"list " + Path("a.scr"), 1},
      {"--help", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(RunMkpack(c.arguments).status, c.status) << c.arguments;
}

}  // namespace
}  // namespace einricht

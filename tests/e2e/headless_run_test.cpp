// The real binary, started headless over temporary drives: its exit codes, the screen file,
// the trace, and what it says when the options are wrong.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/child_run.h"
#include "support/host_files.h"

namespace {

namespace fs = std::filesystem;

using einricht::testing::ChildRun;
using einricht::testing::ReadHostFileOrEmpty;
using einricht::testing::RunChild;
using einricht::testing::TemporaryDirectory;
using einricht::testing::TextLines;
using einricht::testing::WriteHostFile;

struct RunResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

class HeadlessRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "A");
    fs::create_directories(root_ / "C");
  }

  fs::path Write(const std::string& name, const std::string& content) {
    fs::path path = root_ / name;
    WriteHostFile(path, content);
    return path;
  }

  // Runs the binary with standard input from `input`, never from a terminal, and without
  // TALVEK_DRIVES unless `drives_environment` is given.
  RunResult Run(const std::vector<std::string>& arguments, const std::string& input = "",
                std::optional<std::string> drives_environment = std::nullopt) {
    fs::path in = Write("stdin.txt", input), out = root_ / "stdout.txt", err = root_ / "stderr.txt";
    RunResult result;
    ChildRun child;
    child.program = EINRICHT_BINARY;
    child.arguments = arguments;
    child.directory = root_;
    child.input = in;
    child.output = out;
    child.error = err;
    child.drives = std::move(drives_environment);
    result.exit_code = RunChild(child);
    result.out = ReadHostFileOrEmpty(out);
    result.err = ReadHostFileOrEmpty(err);
    return result;
  }

  std::vector<std::string> Drives() {
    return {"--drive", "A=" + (root_ / "A").string(), "--drive", "C=" + (root_ / "C").string()};
  }
  std::vector<std::string> Headless(const std::string& keys_file) {
    std::vector<std::string> arguments = Drives();
    for (const std::string& a :
         {std::string("--cd"), std::string("A:\\"), std::string("--keys"), keys_file,
          std::string("--screen"), (root_ / "screen.txt").string(), std::string("--trace"),
          (root_ / "trace.txt").string()})
      arguments.push_back(a);
    return arguments;
  }

  TemporaryDirectory temporary_{"e2e"};
  const fs::path root_ = temporary_.Path();
};

TEST_F(HeadlessRunTest, WrongOptionsEndWith64AndTheUsage) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    const char* message;
  };
  const Case cases[] = {
      {"unknown option", {"--bogus"}, "unknown option --bogus"},
      {"no drive", {"--keys", "-"}, "no drive is mapped"},
      {"unmapped start drive",
       {"--drive", "C=/tmp", "--keys", "-", "--cd", "D:\\"},
       "drive D is not mapped"},
  };
  for (const Case& c : cases) {
    RunResult result = Run(c.arguments);
    EXPECT_EQ(result.exit_code, 64) << c.name;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << c.name << ": " << result.err;
    EXPECT_NE(result.err.find("usage: einricht"), std::string::npos) << c.name;
    EXPECT_EQ(result.out, "") << c.name;
  }
}

TEST_F(HeadlessRunTest, WithoutKeysAndWithoutATerminalPointsToKeys) {
  RunResult result = Run(Drives());
  EXPECT_EQ(result.exit_code, 64);
  EXPECT_NE(result.err.find("not a terminal"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("--keys"), std::string::npos) << result.err;
}

TEST_F(HeadlessRunTest, MalformedKeyScriptNamesLineAndToken) {
  fs::path keys = Write("keys.txt", "; a comment\n<Return>\n  <Retrun>\n");
  RunResult result = Run(Headless(keys.string()));
  EXPECT_EQ(result.exit_code, 64);
  EXPECT_NE(result.err.find("line 3: <Retrun>"), std::string::npos) << result.err;
  EXPECT_FALSE(fs::exists(root_ / "screen.txt"));
}

TEST_F(HeadlessRunTest, MissingKeyScriptEndsWith64) {
  RunResult result = Run(Headless((root_ / "no-such-keys.txt").string()));
  EXPECT_EQ(result.exit_code, 64);
  EXPECT_NE(result.err.find("no-such-keys.txt"), std::string::npos) << result.err;
}

TEST_F(HeadlessRunTest, HelpAndVersion) {
  RunResult help = Run({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.out.rfind("usage: einricht", 0), 0u) << help.out;
  RunResult version = Run({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out.rfind("einricht ", 0), 0u) << version.out;
}

// The script runs out at the program's first question: exit 65, the screen at that moment in
// the screen file, the trace ending in the exit code.
void ExpectRanOut(const RunResult& result, const fs::path& root) {
  EXPECT_EQ(result.exit_code, 65) << result.err;
  std::vector<std::string> screen = TextLines(ReadHostFileOrEmpty(root / "screen.txt"));
  ASSERT_GE(screen.size(), 52u);
  EXPECT_EQ(screen.size() % 52, 0u);
  for (std::size_t dump = 0; dump < screen.size(); dump += 52) {
    EXPECT_EQ(screen[dump].rfind("screen " + std::to_string(dump / 52 + 1) + " cursor ", 0), 0u)
        << screen[dump];
    EXPECT_EQ(screen[dump + 26], "colours");
    for (int row = 27; row < 52; ++row) EXPECT_EQ(screen[dump + row].size(), 160u);
  }
  std::vector<std::string> trace = TextLines(ReadHostFileOrEmpty(root / "trace.txt"));
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back(), "exit 65");
}

TEST_F(HeadlessRunTest, RunningOutOfKeysEndsWith65) {
  fs::path keys = Write("keys.txt", "; nothing to type\n");
  RunResult result = Run(Headless(keys.string()));
  ExpectRanOut(result, root_);
}

TEST_F(HeadlessRunTest, KeysFromStandardInputAndDrivesFromTheEnvironment) {
  std::string drives = "A=" + (root_ / "A").string() + ";C=" + (root_ / "C").string();
  RunResult result =
      Run({"--keys", "-", "--cd", "A:\\", "--screen", (root_ / "screen.txt").string(), "--trace",
           (root_ / "trace.txt").string()},
          "<screen>\n", drives);
  ExpectRanOut(result, root_);
}

TEST_F(HeadlessRunTest, ScreenOnWaitDumpsAtEveryWait) {
  fs::path keys = Write("keys.txt", "");
  std::vector<std::string> arguments = Headless(keys.string());
  arguments.push_back("--screen-on-wait");
  RunResult result = Run(arguments);
  ExpectRanOut(result, root_);
  std::vector<std::string> trace = TextLines(ReadHostFileOrEmpty(root_ / "trace.txt"));
  std::size_t waits = 0;
  for (const std::string& line : trace) waits += line.rfind("wait ", 0) == 0;
  EXPECT_GE(waits, 1u) << "the welcome box waits";
  std::size_t dumps = TextLines(ReadHostFileOrEmpty(root_ / "screen.txt")).size() / 52;
  EXPECT_GE(dumps, waits);
  EXPECT_LE(dumps, waits + 1) << "one dump per wait and one when the keys ran out";
}

TEST_F(HeadlessRunTest, DemoWorldIsCreatedAndMapped) {
  fs::path world = root_ / "world";
  fs::path keys = Write("keys.txt", "");
  RunResult result =
      Run({"--demo", world.string(), "--keys", keys.string(), "--screen",
           (root_ / "screen.txt").string(), "--trace", (root_ / "trace.txt").string()});
  ExpectRanOut(result, root_);
  EXPECT_TRUE(fs::is_directory(world / "A"));
  EXPECT_TRUE(fs::is_directory(world / "C"));
}

}  // namespace

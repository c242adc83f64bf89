// What a real terminal shows while the setup works, replayed from its recording through a
// terminal emulator: a copy that takes a while stands on the screen, a child's output stays while
// it runs, the modes a child changed are set back, and Ctrl-C leaves the work between key reads.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/terminal_fixture.h"
#include "platform/exit_codes.h"

namespace einricht::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kReplay = EINRICHT_SOURCE_DIR "/tests/e2e/replay_recording.py";
constexpr const char* kCancelled = "Die Installation wurde durch den Benutzer abgebrochen!";

// One screen the terminal showed.
struct Frame {
  double time = 0;
  std::vector<std::string> rows;
  bool Shows(const std::string& text) const {
    for (const std::string& row : rows)
      if (row.find(text) != std::string::npos) return true;
    return false;
  }
};

std::vector<Frame> ReplayedFrames(const fs::path& recording) {
  testing::ToolResult replay = testing::RunTool({"/usr/bin/python3", kReplay, "frames", recording});
  EXPECT_EQ(replay.status, 0) << "replaying needs python3-pyte\n" << replay.output;
  std::vector<Frame> frames;
  std::size_t start = 0;
  while (start < replay.output.size()) {
    std::size_t end = replay.output.find('\n', start);
    if (end == std::string::npos) end = replay.output.size();
    const std::string line = replay.output.substr(start, end - start);
    if (line.rfind("@ ", 0) == 0) {
      frames.push_back({std::stod(line.substr(2)), {}});
    } else if (!frames.empty()) {
      frames.back().rows.push_back(line);
    }
    start = end + 1;
  }
  return frames;
}

// The binary under strace, which holds the first copy of a file between two files for `delay`.
bool StraceWorks() {
  static const bool works =
      testing::RunTool({"strace", "-o", "/dev/null", "-e", "trace=none", "true"}).status == 0;
  return works;
}

std::vector<std::string> WithFirstCopySlowed(std::vector<std::string> command,
                                             std::chrono::milliseconds delay) {
  const std::string inject =
      "inject=copy_file_range:delay_enter=" + std::to_string(delay.count() * 1000) + ":when=1";
  command.insert(command.begin(), {"strace", "-o", "/dev/null", "-e", inject});
  return command;
}

class TerminalFramesTest : public TerminalE2eTest {
 protected:
  std::unique_ptr<testing::TmuxPane> StartSlowed(std::chrono::milliseconds delay,
                                                 std::vector<std::string> arguments) {
    std::vector<std::string> command = WithFirstCopySlowed(Command(arguments), delay);
    testing::PaneOptions options;
    // The leak check cannot run under a tracer; the same runs without strace keep it.
    options.environment = {"ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"};
    auto pane = std::make_unique<testing::TmuxPane>(command, options);
    EXPECT_TRUE(pane->Started());
    return pane;
  }
};

TEST_F(TerminalFramesTest, ACopyThatTakesAWhileStandsOnTheScreen) {
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here";
  const fs::path cast = Root() / "session.cast";
  std::vector<std::string> arguments = kFromDiskette;
  arguments.insert(arguments.end(), {"--record", cast.string()});
  auto pane = StartSlowed(std::chrono::milliseconds(400), arguments);
  Drive(*pane, InstallSteps());
  ASSERT_TRUE(pane->Shows("Das System ist fertig installiert!")) << pane->Capture();
  ASSERT_EQ(pane->Finish(), kExitFinished);
  // The first file copied is the setup program itself, and the next copy follows at once.
  const std::vector<Frame> frames = ReplayedFrames(cast);
  bool shown = false;
  for (const Frame& frame : frames) shown = shown || frame.Shows("Kopiere A:\\EINRICHT.EXE");
  EXPECT_TRUE(shown) << frames.size() << " frames";
}

TEST_F(TerminalFramesTest, ChildOutputStaysAndTheModesItChangedAreSetBack) {
  // A child text in pieces of 4,095 bytes, so that characters fall on the relay's reads.
  std::string text;
  while (text.size() < 3 * 4095) text += "Grüße│▄ ";
  std::ofstream(Root() / "utf8.txt") << text;
  const std::string here = Root().string();
  PrependToScript("A/TALVEK/TK.EXE", "printf 'KIND: läuft\\n'\nsleep 1\n");
  PrependToScript("A/PACK.EXE",
                  "printf '\\033[5;10r\\033[?1049h\\033[?1000h\\033[?7l'\n"
                  "dd if='" +
                      here + "/utf8.txt' bs=4095 status=none\n");
  const fs::path cast = Root() / "session.cast";
  std::vector<std::string> arguments = kFromDiskette;
  arguments.insert(arguments.end(), {"--record", cast.string()});
  auto pane = Start({}, arguments);
  Drive(*pane, InstallSteps());
  ASSERT_TRUE(pane->Shows("KIND: läuft")) << pane->Capture();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_NE(pane->Capture().find("KIND: läuft"), std::string::npos)
      << "the child's output is still there\n"
      << pane->Capture();
  ASSERT_TRUE(pane->Shows("Das System ist fertig installiert!")) << pane->Capture();
  EXPECT_EQ(pane->Display("#{alternate_on}"), "0");
  EXPECT_EQ(pane->Display("#{mouse_any_flag}"), "0");
  EXPECT_EQ(pane->Display("#{wrap_flag}"), "1");
  EXPECT_EQ(pane->Display("#{scroll_region_upper} #{scroll_region_lower}"), "0 24");
  ASSERT_EQ(pane->Finish(), kExitFinished);
  ExpectTerminalAsFound(*pane);

  testing::ToolResult output = testing::RunTool({"/usr/bin/python3", kReplay, "text", cast});
  ASSERT_EQ(output.status, 0) << output.output;
  EXPECT_NE(output.output.find(text), std::string::npos) << "the child's text is recorded whole";
  EXPECT_EQ(output.output.find("\xef\xbf\xbd"), std::string::npos) << "no U+FFFD";
}

TEST_F(TerminalFramesTest, CtrlCDuringTheWelcomeOrACopyCancels) {
  {
    SCOPED_TRACE("the welcome");
    auto pane = Start({});
    ASSERT_TRUE(pane->Shows("Willkommen zur Installation")) << pane->Capture();
    ASSERT_TRUE(pane->SendKeys({"C-c"}));
    ASSERT_TRUE(pane->Shows(kCancelled, std::chrono::seconds(1))) << pane->Capture();
    EXPECT_EQ(pane->Finish(), kExitCancelled);
    ExpectTerminalAsFound(*pane);
  }
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here";
  {
    SCOPED_TRACE("a copy");
    const fs::path trace = Root() / "trace.txt";
    std::vector<std::string> arguments = kFromDiskette;
    arguments.insert(arguments.end(), {"--trace", trace.string()});
    auto pane = StartSlowed(std::chrono::milliseconds(1500), arguments);
    std::vector<ScreenStep> steps = InstallSteps();
    steps.push_back({"Kopiere A:\\EINRICHT.EXE", {"C-c"}});
    Drive(*pane, steps);
    ASSERT_TRUE(pane->Shows(kCancelled)) << pane->Capture();
    EXPECT_EQ(pane->Finish(), kExitCancelled);
    ExpectTerminalAsFound(*pane);
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);)
      EXPECT_NE(line.rfind("create", 0), 0u) << "nothing is copied after the cancel: " << line;
    for (const auto& item : fs::recursive_directory_iterator(Demo() / "C"))
      EXPECT_NE(item.path().filename().string().rfind(".einricht-", 0), 0u) << item.path();
  }
}

}  // namespace
}  // namespace einricht::e2e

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

bool StraceWorks() {
  static const bool works =
      testing::RunTool({"strace", "-o", "/dev/null", "-e", "trace=none", "true"}).status == 0;
  return works;
}

// The binary under strace, which delays the system call `call` of the program's own thread (the
// painter's are not traced): `when` as strace takes it ("1": the first only; "1+": every one).
std::vector<std::string> Slowed(std::vector<std::string> command, const std::string& call,
                                std::chrono::milliseconds delay, const std::string& when) {
  const std::string inject =
      "inject=" + call + ":delay_enter=" + std::to_string(delay.count() * 1000) + ":when=" + when;
  command.insert(command.begin(), {"strace", "-o", "/dev/null", "-e", inject});
  return command;
}

class TerminalFramesTest : public TerminalE2eTest {
 protected:
  // The first copy of a file (copy_file_range), or every seek, which a font pass makes for each
  // font in the archive and the rest of the run hardly ever.
  std::unique_ptr<testing::TmuxPane> StartSlowed(std::chrono::milliseconds delay,
                                                 std::vector<std::string> arguments,
                                                 bool every_seek = false) {
    std::vector<std::string> command =
        every_seek ? Slowed(Command(arguments), "lseek", delay, "1+")
                   : Slowed(Command(arguments), "copy_file_range", delay, "1");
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

std::vector<std::string> TraceLines(const fs::path& trace) {
  std::ifstream in(trace);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

int FontsCreated(const std::vector<std::string>& trace) {
  int fonts = 0;
  for (const std::string& line : trace)
    if (line.rfind("create C:\\TALVEK\\FONTS\\", 0) == 0 && !line.ends_with("PACK.EXE")) ++fonts;
  return fonts;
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

TEST_F(TerminalFramesTest, CtrlCDuringAFontPassCancelsBeforeItsLastFont) {
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here";
  // How many fonts the whole pass makes, from a headless run of an untouched copy.
  const fs::path copy = Root() / "copy";
  fs::copy(Demo(), copy, fs::copy_options::recursive);
  std::ofstream(Root() / "install.keys") << "<Return> <Return> <Esc> <Return>";
  const fs::path full_trace = Root() / "full.trace";
  testing::ToolResult headless = testing::RunTool(
      {EINRICHT_BINARY, "--drive", "A=" + (copy / "A").string(), "--drive",
       "C=" + (copy / "C").string(), "--cd", "A:\\", "--program", "A:\\EINRICHT.EXE", "--keys",
       (Root() / "install.keys").string(), "--trace", full_trace.string()});
  ASSERT_EQ(headless.status, 0) << headless.output;
  const int all_fonts = FontsCreated(TraceLines(full_trace));
  ASSERT_GE(all_fonts, 2);

  const fs::path trace = Root() / "trace.txt";
  std::vector<std::string> arguments = kFromDiskette;
  arguments.insert(arguments.end(), {"--trace", trace.string()});
  auto pane = StartSlowed(std::chrono::milliseconds(150), arguments, true);
  std::vector<ScreenStep> steps = InstallSteps();
  steps.push_back({"C:\\TALVEK\\FONTS\\", {"C-c"}});
  Drive(*pane, steps);
  ASSERT_TRUE(pane->Shows(kCancelled, std::chrono::seconds(60))) << pane->Capture();
  EXPECT_EQ(pane->Finish(), kExitCancelled);
  ExpectTerminalAsFound(*pane);
  const std::vector<std::string> lines = TraceLines(trace);
  EXPECT_LT(FontsCreated(lines), all_fonts) << "the pass ends at the cancel";
  for (const std::string& line : lines)
    EXPECT_NE(line.rfind("run C:\\TALVEK\\ANLAGE", 0), 0u) << "no tool runs after it: " << line;
  for (const auto& item : fs::recursive_directory_iterator(Demo() / "C"))
    EXPECT_NE(item.path().filename().string().rfind(".einricht-", 0), 0u) << item.path();
}

}  // namespace
}  // namespace einricht::e2e

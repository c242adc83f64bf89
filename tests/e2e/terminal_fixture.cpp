/*
 * Sets up what the terminal tests share: a temporary demo world per test, the program started on
 * its drives in a tmux pane, and checks of what the pane shows. SetUp makes the directories that
 * Command, InstallHeadless and the script editors work in, so scripts are changed before Start
 * runs the program. A test then passes its steps to Drive, ends the pane with Finish, and calls
 * ExpectTerminalAsFound last.
 */
#include "e2e/terminal_fixture.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>

#include "demo/demo_world.h"
#include "platform/terminal/german_letters.h"
#include "platform/terminal/terminal_glyphs.h"
#include "platform/text/cp437.h"

namespace einricht::e2e {
namespace {

namespace fs = std::filesystem;

bool Utf8Locale(const std::string& locale) {
  return locale.find("UTF-8") != std::string::npos || locale.find("utf8") != std::string::npos;
}

}  // namespace

testing::PaneOptions PaneFor(const TerminalCase& terminal) {
  testing::PaneOptions options;
  options.term = terminal.term;
  options.locale = terminal.locale;
  return options;
}

void TerminalE2eTest::SetUp() {
  if (!testing::TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  // mkdtemp writes the chosen name over the X's in place, so pattern is the real path afterwards.
  // root_ is set only once that worked.
  std::string pattern = (fs::temp_directory_path() / "einricht-terminal-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  root_ = pattern;
  demo_ = root_ / "demo";
  std::string error;
  ASSERT_TRUE(CreateDemoWorld(demo_, error)) << error;
}

void TerminalE2eTest::TearDown() {
  // GoogleTest calls TearDown after a skipped or failed SetUp too; root_ is then still empty if no
  // directory was made.
  if (!root_.empty()) fs::remove_all(root_);
}

std::unique_ptr<testing::TmuxPane> TerminalE2eTest::Start(
    const testing::PaneOptions& options, const std::vector<std::string>& arguments) {
  auto pane = std::make_unique<testing::TmuxPane>(Command(arguments), options);
  // ASSERT_TRUE cannot be used in a function that returns a value, so the caller gets the pane
  // even when this check fails.
  EXPECT_TRUE(pane->Started());
  return pane;
}

std::vector<std::string> TerminalE2eTest::Command(const std::vector<std::string>& arguments) const {
  std::vector<std::string> command = {EINRICHT_BINARY, "--drive", "A=" + (demo_ / "A").string(),
                                      "--drive", "C=" + (demo_ / "C").string()};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

void TerminalE2eTest::InstallHeadless(const std::string& keys) {
  const fs::path script = root_ / "install.keys";
  std::ofstream(script) << keys;
  std::vector<std::string> command = Command(kFromDiskette);
  command.insert(command.end(), {"--keys", script.string()});
  testing::ToolResult run = testing::RunTool(command);
  ASSERT_EQ(run.status, 0) << run.output;
}

void TerminalE2eTest::AppendToScript(const std::string& relative, const std::string& lines) {
  std::ofstream(demo_ / relative, std::ios::app) << lines;
}

// The first line stays first because the kernel looks for "#!" there: "#!/bin/sh", "b" with "a\n"
// put in gives "#!/bin/sh", "a", "b". The lines must end in a newline of their own, and the file
// is read whole before it is truncated.
void TerminalE2eTest::PrependToScript(const std::string& relative, const std::string& lines) {
  const fs::path path = demo_ / relative;
  std::ifstream in(path, std::ios::binary);
  std::string interpreter, rest;
  std::getline(in, interpreter);
  rest.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  in.close();
  std::ofstream(path, std::ios::binary | std::ios::trunc) << interpreter << "\n" << lines << rest;
}

const std::vector<ScreenStep>& InstallSteps() {
  static const std::vector<ScreenStep> steps = {
      {"Pfad:C:\\TALVEK\\_", {"Enter"}},
      {"Epson T-750/1000", {"Enter"}},
      {"ausgewählt", {"Escape"}},
      {"Sie haben folgende Auswahl getroffen:", {"Enter"}},
  };
  return steps;
}

void Drive(testing::TmuxPane& pane, const std::vector<ScreenStep>& steps) {
  for (const ScreenStep& step : steps) {
    // A failed assertion leaves only Drive; the calling test goes on with its next statement.
    ASSERT_TRUE(pane.Shows(step.awaited)) << "waiting for " << step.awaited << "\n"
                                          << pane.Capture();
    if (!step.keys.empty()) {
      ASSERT_TRUE(pane.SendKeys(step.keys)) << step.awaited;
    }
  }
}

std::string Shown(std::string_view utf8, const std::string& locale) {
  if (Utf8Locale(locale)) return std::string(utf8);
  static const GlyphTable ascii = MakeGlyphTable(TerminalCharset::kAscii);
  std::string shown;
  // The byte is unsigned so that values from 128 up do not become negative indexes.
  for (unsigned char byte : SpellOutGermanLetters(Text(utf8))) shown += ascii[byte];
  return shown;
}

void ExpectTerminalAsFound(testing::TmuxPane& pane) {
  // Two empty files would compare equal below and prove nothing.
  ASSERT_NE(pane.File("before"), "");
  EXPECT_EQ(testing::TerminalModes(pane.File("after")), testing::TerminalModes(pane.File("before")))
      << "terminal modes";
  EXPECT_EQ(pane.Display("#{cursor_flag}"), "1") << "cursor visible";
  EXPECT_EQ(pane.Display("#{alternate_on}"), "0") << "no alternate screen";
}

}  // namespace einricht::e2e

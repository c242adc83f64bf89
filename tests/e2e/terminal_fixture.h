// The real binary on a demo world in a real terminal (a tmux pane), for the terminal tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/tmux_pane.h"

namespace einricht::e2e {

// A terminal type in a locale.
struct TerminalCase {
  const char* name;  // a test name part
  const char* term;
  const char* locale;
};

testing::PaneOptions PaneFor(const TerminalCase& terminal);
inline void PrintTo(const TerminalCase& terminal, std::ostream* out) {
  *out << terminal.term << " in " << terminal.locale;
}

class TerminalE2eTest : public ::testing::Test {
 public:
  void SetUp() override;  // skips without tmux; a fresh demo world
  void TearDown() override;

  const std::filesystem::path& Root() const { return root_; }  // holds the demo world
  const std::filesystem::path& Demo() const { return demo_; }
  // The binary with the demo world's A and C mapped, started from the diskette or with these
  // arguments.
  std::unique_ptr<testing::TmuxPane> Start(
      const testing::PaneOptions& options,
      const std::vector<std::string>& arguments = kFromDiskette);
  static inline const std::vector<std::string> kFromDiskette = {"--cd", "A:\\", "--program",
                                                                "A:\\EINRICHT.EXE"};
  static inline const std::vector<std::string> kInstalled = {"--cd", "C:\\TALVEK", "--program",
                                                             "C:\\TALVEK\\EINRICHT.EXE"};
  std::vector<std::string> Command(const std::vector<std::string>& arguments) const;
  // A fresh installation of the demo world, run headless with this key script.
  void InstallHeadless(const std::string& keys = "<Return> <Return> <Esc> <Return>");
  // Adds shell lines to a script of the demo world: at its end, or at its start (after the
  // interpreter line).
  void AppendToScript(const std::string& relative, const std::string& lines);
  void PrependToScript(const std::string& relative, const std::string& lines);

 private:
  std::filesystem::path root_, demo_;
};

// Waits for each text on the screen, then types the keys (tmux key names) that follow it.
struct ScreenStep {
  std::string awaited;
  std::vector<std::string> keys;
};
void Drive(testing::TmuxPane& pane, const std::vector<ScreenStep>& steps);
// From the path dialog to the summary's Return, with the first printer.
const std::vector<ScreenStep>& InstallSteps();

// Text as the terminal shows it in the locale: as it is under UTF-8, else with the German letters
// spelled out (where the screen has room for them) and the ASCII stand-ins of code page 437.
std::string Shown(std::string_view utf8, const std::string& locale);

// The terminal's modes as the shell found them before the program, a visible cursor, no
// alternate screen.
void ExpectTerminalAsFound(testing::TmuxPane& pane);

}  // namespace einricht::e2e

// Every key as the BIOS gives it to a DOS program (our KEYLOG.COM logs each value INT 16h AH=10h
// answers): typed in a real terminal (tmux) and named in a key script, with the values of the
// BIOS's scan code table.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "e2e/e2e_world.h"
#include "e2e/terminal_fixture.h"
#include "platform/exit_codes.h"
#include "support/dos_programs.h"
#include "support/tmux_pane.h"

namespace einricht::e2e {
namespace {

using testing::DosProgram;

struct KeyCase {
  std::string tmux;    // as tmux's send-keys names it
  std::string script;  // as a key script names it
  unsigned bios;       // AX of INT 16h AH=10h: scan code, then character
};

// The BIOS's values of the keys with modifiers, and of a few plain keys beside them.
std::vector<KeyCase> Keys() {
  std::vector<KeyCase> keys = {
      {"F1", "<F1>", 0x3B00},
      {"Up", "<Up>", 0x4800},
      {"x", "\"x\"", 0x2D78},
      {"Tab", "<Tab>", 0x0F09},
      {"BTab", "<Shift-Tab>", 0x0F00},
      {"S-Up", "<Shift-Up>", 0x4800},
      {"C-Left", "<Ctrl-Left>", 0x7300},
      {"C-Right", "<Ctrl-Right>", 0x7400},
      {"C-Up", "<Ctrl-Up>", 0x8D00},
      {"C-Down", "<Ctrl-Down>", 0x9100},
      {"C-Home", "<Ctrl-Home>", 0x7700},
      {"C-End", "<Ctrl-End>", 0x7500},
      {"C-PPage", "<Ctrl-PgUp>", 0x8400},
      {"C-NPage", "<Ctrl-PgDn>", 0x7600},
      {"C-IC", "<Ctrl-Ins>", 0x9200},
      {"C-DC", "<Ctrl-Del>", 0x9300},
      {"M-Up", "<Alt-Up>", 0x9800},
      {"M-Left", "<Alt-Left>", 0x9B00},
  };
  // F1 to F12 plain, with Shift, Ctrl and Alt.
  const struct {
    const char* tmux;
    const char* script;
    unsigned scans[12];
  } function_keys[] = {
      {"", "", {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x85, 0x86}},
      {"S-", "Shift-", {0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x87, 0x88}},
      {"C-", "Ctrl-", {0x5E, 0x5F, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x89, 0x8A}},
      {"M-", "Alt-", {0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x8B, 0x8C}},
  };
  for (const auto& row : function_keys) {
    for (int f = 0; f < 12; ++f) {
      const std::string name = "F" + std::to_string(f + 1);
      keys.push_back(
          {row.tmux + name, "<" + std::string(row.script) + name + ">", row.scans[f] << 8});
    }
  }
  // Alt and a letter: the letter's key, no character; Alt and a digit: codes of their own.
  const std::string letters = "qwertyuiopasdfghjklzxcvbnm";
  const unsigned letter_scans[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18,
                                   0x19, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25,
                                   0x26, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32};
  for (std::size_t i = 0; i < letters.size(); ++i) {
    keys.push_back({std::string("M-") + letters[i],
                    std::string("<Alt-") + static_cast<char>(letters[i] - 'a' + 'A') + ">",
                    letter_scans[i] << 8});
  }
  const std::string digits = "1234567890";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    keys.push_back({std::string("M-") + digits[i], std::string("<Alt-") + digits[i] + ">",
                    static_cast<unsigned>(0x78 + i) << 8});
  }
  return keys;
}

std::string Logged(const std::vector<KeyCase>& keys) {
  std::string log;
  char value[6];
  for (const KeyCase& key : keys) {
    std::snprintf(value, sizeof value, "%04X ", key.bios);
    log += value;
  }
  return log + "011B \r\n";  // the Esc that ends it
}

class DosKeysE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_DOS();
    world_.MakeDosDemoWorld(testing::DosProgramsDirectory());
    world_.WriteFile('A', "TALVEK/SYS/SYS.EXE", DosProgram("KEYLOG.COM"));
  }
  std::string Log() const { return world_.ReadFile('C', "TALVEK/SYS/TASTEN.LOG"); }

  E2eWorld world_;
};

TEST_F(DosKeysE2eTest, EachNamedKeyOfAKeyScriptGivesTheBiosValue) {
  const std::vector<KeyCase> keys = Keys();
  // The summary reads over an extended key's 0 and takes its scan code as a key: Alt-O (24)
  // would be its Ctrl-X there, and F11 (133) nothing; the setup drops them before.
  std::string script = "<Return> <Return> <Esc> <Alt-O> <F11> <Return>\n";
  for (const KeyCase& key : keys) script += key.script + " ";
  const RunResult result =
      world_.Run(script + "<Esc>", {"--cd", "A:\\", "--program", "A:\\EINRICHT.EXE"});
  ASSERT_EQ(result.exit_code, kExitFinished) << result.TraceText() << result.output;
  EXPECT_EQ(Log(), Logged(keys));
}

TEST_F(DosKeysE2eTest, EachKeyTypedInATerminalGivesTheBiosValue) {
  if (!testing::TmuxAvailable()) GTEST_SKIP() << "no tmux";
  const std::filesystem::path tmp = world_.Root() / "tmp";
  std::filesystem::create_directories(tmp);
  testing::PaneOptions options;
  options.environment = {"TMPDIR=" + tmp.string()};
  testing::TmuxPane pane(
      {EINRICHT_BINARY, "--drive", "A=" + world_.Drive('A').string(), "--drive",
       "C=" + world_.Drive('C').string(), "--cd", "A:\\", "--program", "A:\\EINRICHT.EXE"},
      options);
  Drive(pane, InstallSteps());
  ASSERT_TRUE(pane.Shows("Tasten:")) << pane.Capture();
  // A few at a time, each batch read before the next: the keyboard buffer holds 15.
  const std::vector<KeyCase> keys = Keys();
  // The rows joined: a value may be cut at a row's end, and the blank after it trimmed.
  const std::regex value("[0-9A-F]{4}");
  std::size_t sent = 0;
  while (sent < keys.size()) {
    std::vector<std::string> batch;
    for (; sent < keys.size() && batch.size() < 8; ++sent) batch.push_back(keys[sent].tmux);
    ASSERT_TRUE(pane.SendKeys(batch));
    ASSERT_TRUE(testing::WaitFor([&] {
      std::string screen;
      for (const std::string& row : pane.Rows()) screen += row;
      const auto shown = std::distance(std::sregex_iterator(screen.begin(), screen.end(), value),
                                       std::sregex_iterator());
      return static_cast<std::size_t>(shown) >= sent;
    })) << "after "
        << keys[sent - 1].tmux << "\n"
        << pane.Capture();
  }
  ASSERT_TRUE(pane.SendKeys({"Escape"}));
  ASSERT_TRUE(pane.Shows("Das System ist fertig installiert!")) << pane.Capture();
  EXPECT_EQ(pane.Finish(), kExitFinished) << pane.File("err");
  EXPECT_EQ(Log(), Logged(keys));
  ExpectTerminalAsFound(pane);
}

}  // namespace
}  // namespace einricht::e2e

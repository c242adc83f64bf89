// The program under every common terminal type: the welcome box and the path dialog drawn cell
// for cell as the screen model holds them, and no delay of the terminfo entry ($<5>) ever sent.
#include <fstream>
#include <string>
#include <vector>

#include "e2e/terminal_fixture.h"
#include "platform/exit_codes.h"
#include "support/host_files.h"
#include "support/terminfo_entry.h"

namespace einricht::e2e {
namespace {

namespace fs = std::filesystem;

const TerminalCase kTypes[] = {
    {"Vt100", "vt100", "C.UTF-8"},           {"Vt102", "vt102", "C.UTF-8"},
    {"Vt220", "vt220", "C.UTF-8"},           {"Xterm", "xterm", "C.UTF-8"},
    {"Linux", "linux", "C.UTF-8"},           {"Screen", "screen", "C.UTF-8"},
    {"Tmux256", "tmux-256color", "C.UTF-8"},
};

using Rows = std::vector<std::string>;

Rows Trimmed(Rows rows) {
  for (std::string& row : rows) row.erase(row.find_last_not_of(' ') + 1);
  return rows;
}

// Every dump of a screen file, its 25 rows of text.
std::vector<Rows> Dumps(const fs::path& screen_file) {
  std::ifstream in(screen_file);
  Rows lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::vector<Rows> dumps;
  for (std::size_t i = 0; i + 25 < lines.size(); ++i)
    if (lines[i].rfind("screen ", 0) == 0)
      dumps.push_back(Trimmed(Rows(lines.begin() + i + 1, lines.begin() + i + 26)));
  return dumps;
}

class TerminalTypesTest : public TerminalE2eTest,
                          public ::testing::WithParamInterface<TerminalCase> {};

TEST_P(TerminalTypesTest, TheWelcomeBoxAndThePathDialogAsTheModelHoldsThem) {
  const TerminalCase& type = GetParam();
  if (!testing::TerminfoEntryPresent(type.term))
    GTEST_SKIP() << "the terminfo entry " << type.term << " is missing (Debian ncurses-term)";
  // The model's screens, headless: the welcome box at its wait, then the path dialog.
  const fs::path screens = Root() / "screens.txt";
  std::ofstream(Root() / "look.keys") << "<screen> <Ctrl-C>";
  std::vector<std::string> headless = Command(kFromDiskette);
  headless.insert(headless.end(), {"--keys", (Root() / "look.keys").string(), "--screen",
                                   screens.string(), "--screen-on-wait"});
  ASSERT_EQ(testing::RunTool(headless).status, kExitCancelled);
  const std::vector<Rows> dumps = Dumps(screens);
  ASSERT_GE(dumps.size(), 2u);
  const Rows& welcome = dumps[0];
  const Rows& path_dialog = dumps[1];
  ASSERT_NE(path_dialog[2].find("Pfad:C:\\TALVEK\\_"), std::string::npos) << path_dialog[2];

  const fs::path recording = Root() / "session.cast";
  std::vector<std::string> arguments = kFromDiskette;
  arguments.insert(arguments.end(), {"--record", recording.string()});
  auto pane = Start(PaneFor(type), arguments);
  // The welcome box stands for two seconds.
  const auto shown = [&](const Rows& rows) {
    return testing::WaitFor([&] { return pane->Rows() == rows; }, std::chrono::seconds(10));
  };
  EXPECT_TRUE(shown(welcome)) << pane->Capture();
  EXPECT_TRUE(shown(path_dialog)) << pane->Capture();
  ASSERT_TRUE(pane->SendKeys({"C-c"}));
  EXPECT_EQ(pane->Finish(), kExitCancelled);
  ExpectTerminalAsFound(*pane);
  const std::string sent = testing::ReadHostFileOrEmpty(recording);
  EXPECT_NE(sent.find("Willkommen"), std::string::npos);
  EXPECT_EQ(sent.find("$<"), std::string::npos) << "a terminfo delay was sent as text";
}

INSTANTIATE_TEST_SUITE_P(Types, TerminalTypesTest, ::testing::ValuesIn(kTypes),
                         [](const ::testing::TestParamInfo<TerminalCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace einricht::e2e

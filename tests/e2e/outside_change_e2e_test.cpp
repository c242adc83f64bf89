// Changes made from outside while the program waits for a key, pauses, or runs a child must be
// seen afterwards. Each change uses host names that are not spelled as the program spells them,
// or removes an entry, so that only a fresh reading of the directory reveals it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "e2e/e2e_world.h"
#include "e2e/terminal_fixture.h"
#include "platform/exit_codes.h"
#include "support/host_files.h"

namespace einricht::e2e {
namespace {

namespace fs = std::filesystem;

using testing::ReadHostFileOrEmpty;
using testing::TextLines;
using testing::WriteHostFile;

class OutsideChangeE2eTest : public TerminalE2eTest {
 protected:
  fs::path TracePath() const { return Root() / "trace"; }
  std::vector<std::string> Trace() const { return TextLines(ReadHostFileOrEmpty(TracePath())); }
  std::unique_ptr<testing::TmuxPane> StartTraced() {
    std::vector<std::string> arguments = kFromDiskette;
    arguments.insert(arguments.end(), {"--trace", TracePath().string()});
    return Start(testing::PaneOptions(), arguments);
  }
};

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Where the pause after "Falsche Diskette eingelegt!" stands in the trace (it follows the
// bell); 0 while there is none. The welcome box waits as long.
std::size_t WrongDiskettePause(const std::vector<std::string>& trace) {
  for (std::size_t i = 1; i < trace.size(); ++i)
    if (trace[i - 1] == "bell" && trace[i] == "wait 2000") return i;
  return 0;
}

// The host names of a tree in lower case, as another system may have written them; names DOS
// does not see (the demo's hidden font archive directory) keep theirs.
void LowerCaseTree(const fs::path& directory) {
  const std::vector<fs::path> entries{fs::directory_iterator(directory), fs::directory_iterator()};
  for (const fs::path& entry : entries) {
    const std::string name = entry.filename().string();
    if (name.front() == '.') continue;
    if (fs::is_directory(entry)) LowerCaseTree(entry);
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower != name) fs::rename(entry, directory / lower);
  }
}

// While the summary waits for its key, an earlier version appears in C:\ under host names in
// mixed case. The path dialog listed C:\ before the printer list and the summary, and nothing
// but key reads lies between that listing and the look for an earlier version after the key:
// an index kept across a key read would miss it, make a second TALVEK beside it, and never ask.
TEST_F(OutsideChangeE2eTest, AnEarlierVersionPutInWhileTheSummaryWaitsIsFound) {
  auto pane = StartTraced();
  std::vector<ScreenStep> to_summary = InstallSteps();
  to_summary.back().keys.clear();
  Drive(*pane, to_summary);

  const fs::path earlier = Demo() / "C/Talvek";
  WriteHostFile(earlier / "Anlage.dat", std::string(500, '\0'));  // not the current 654 bytes
  WriteHostFile(earlier / "Fonts/Alt.scr", "alte Schrift");
  ASSERT_TRUE(pane->SendKeys({"Enter"}));
  ASSERT_TRUE(pane->Shows("Sie haben bereits eine ältere TALVEK-Version installiert.",
                          std::chrono::seconds(10)))
      << pane->Capture() << "\n"
      << ReadHostFileOrEmpty(TracePath());
  ASSERT_TRUE(pane->SendKeys({"j"}));
  ASSERT_TRUE(pane->Shows("Das System ist fertig installiert!")) << pane->Capture();
  EXPECT_EQ(pane->Finish(), kExitFinished);

  const std::vector<std::string> trace = Trace();
  std::string missing;
  EXPECT_TRUE(InOrder(trace,
                      {"delete C:\\TALVEK\\FONTS\\ALT.SCR", "rmdir C:\\TALVEK\\FONTS",
                       "delete C:\\TALVEK\\anlage.dat", "mkdir C:\\TALVEK\\FONTS", "exit 0"},
                      missing))
      << "missing or out of order: " << missing << "\n"
      << ReadHostFileOrEmpty(TracePath());
  EXPECT_FALSE(Contains(trace, "mkdir C:\\TALVEK"));
  // The new installation went into the directory that was found, and into no other.
  std::vector<std::string> top;
  for (const fs::directory_entry& entry : fs::directory_iterator(Demo() / "C"))
    top.push_back(entry.path().filename().string());
  EXPECT_EQ(top, std::vector<std::string>{"Talvek"});
  EXPECT_FALSE(fs::exists(earlier / "Anlage.dat"));
  EXPECT_FALSE(fs::exists(earlier / "Fonts"));
  EXPECT_TRUE(fs::exists(earlier / "FONTS/BILD.SCR"));
  EXPECT_EQ(fs::file_size(earlier / "ANLAGE.DAT"), 654u);
}

// The diskette is changed during the pause after "Falsche Diskette eingelegt!": the drive's
// host directory stays, its files are replaced by the right diskette's in lower case. The look
// after the key listed the wrong diskette, and only that pause lies between it and the look
// after the pause: an index kept across a wait would ask for the diskette once more.
TEST_F(OutsideChangeE2eTest, ADisketteChangedDuringTheWrongDiskettePauseEndsThePrompt) {
  const fs::path drive = Demo() / "A";
  const fs::path right = Root() / "right";
  fs::rename(drive, right);
  LowerCaseTree(right);
  ASSERT_TRUE(fs::exists(right / "system"));
  WriteHostFile(drive / "ANDERE", "eine andere Diskette");

  auto pane = StartTraced();
  Drive(*pane, InstallSteps());
  ASSERT_TRUE(pane->Shows("Bitte legen Sie Diskette SYSTEM in das Diskettenlaufwerk A."))
      << pane->Capture();
  // Typed during the picture, read after it, with the wrong diskette still in the drive.
  ASSERT_TRUE(pane->SendKeys({"Enter"}));
  ASSERT_TRUE(testing::WaitFor([&] { return WrongDiskettePause(Trace()) != 0; }))
      << pane->Capture();

  const std::vector<fs::path> diskette{fs::directory_iterator(right), fs::directory_iterator()};
  fs::remove(drive / "ANDERE");
  for (const fs::path& entry : diskette) fs::rename(entry, drive / entry.filename());
  const std::vector<std::string> at_change = Trace();
  ASSERT_EQ(WrongDiskettePause(at_change) + 1, at_change.size())
      << "the pause had ended before the diskette was changed (a slow machine?)";

  ASSERT_TRUE(pane->Shows("Das System ist fertig installiert!", std::chrono::seconds(20)))
      << pane->Capture() << "\n"
      << ReadHostFileOrEmpty(TracePath());
  EXPECT_EQ(pane->Finish(), kExitFinished);

  const std::vector<std::string> trace = Trace();
  const std::size_t pause = WrongDiskettePause(trace);
  ASSERT_NE(pause, 0u);
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "bell"), 1);
  // No second picture: the prompt ended without asking again.
  EXPECT_EQ(std::find(trace.begin() + pause, trace.end(), "wait 80"), trace.end())
      << ReadHostFileOrEmpty(TracePath());
  EXPECT_TRUE(Contains(trace, "create C:\\TALVEK\\LIESMICH.TXT"));
  EXPECT_EQ(ReadHostFileOrEmpty(Demo() / "C/TALVEK/LIESMICH.TXT"),
            ReadHostFileOrEmpty(drive / "talvek/liesmich.txt"));
  EXPECT_TRUE(fs::exists(Demo() / "C/TALVEK/FONTS/BILD.SCR"));
}

struct ChildChangeCase {
  const char* name;
  const char* archive;  // the script that stands in for TK.EXE
  int exit_code;
  const char* closing;  // on the last screen
  bool font_tool_runs;
};

// The configuration tool is unpacked as Anlage.exe, so the look for C:\TALVEK\ANLAGE.EXE before
// its first run lists C:\TALVEK; the font tool is looked for after the tool's runs, with nothing
// but child runs in between. Typstart.exe is spelled neither as DOS nor as the program spells it.
const ChildChangeCase kChildChanges[] = {
    {"the tool's /new run brings the font tool",
     R"SH(#!/bin/sh
cat > Anlage.exe <<'ENDE'
#!/bin/sh
if [ "$1" = /new ]; then
  printf '#!/bin/sh\n: > TYPSTART.LOG\n' > Typstart.exe
  chmod +x Typstart.exe
fi
ENDE
chmod +x Anlage.exe
)SH",
     0, "Das System ist fertig installiert!", true},
    {"the tool's /new run removes the font tool",
     R"SH(#!/bin/sh
printf '#!/bin/sh\n: > TYPSTART.LOG\n' > Typstart.exe
chmod +x Typstart.exe
cat > Anlage.exe <<'ENDE'
#!/bin/sh
if [ "$1" = /new ]; then rm -f Typstart.exe; fi
ENDE
chmod +x Anlage.exe
)SH",
     1, "Die Datei C:\\TALVEK\\typstart.exe kann nicht ausgeführt werden!", false},
};

TEST(ChildChangeE2eTest, WhatTheConfigurationToolChangesIsSeenAfterItsRun) {
  for (const ChildChangeCase& c : kChildChanges) {
    SCOPED_TRACE(c.name);
    E2eWorld world;
    world.MakeDemoWorld();
    world.WriteFile('A', "TALVEK/TK.EXE", c.archive);
    const RunResult result = world.Run("<Return> <Return> <Esc> <Return>",
                                       {"--cd", "A:\\", "--program", "A:\\EINRICHT.EXE"});
    EXPECT_EQ(result.exit_code, c.exit_code) << result.TraceText() << result.output;
    EXPECT_TRUE(result.Last().Contains(c.closing)) << result.Last().RowText(1);
    const std::string font_tool_run = "run C:\\TALVEK\\typstart.exe \"\" in C:\\TALVEK -> 0";
    std::string missing;
    EXPECT_TRUE(InOrder(result.trace,
                        {"run C:\\TALVEK\\ANLAGE.EXE \" /new C:\\TALVEK\\\" in C:\\TALVEK -> 0",
                         "run C:\\TALVEK\\anlage.exe \" /printer 1000000\" in C:\\TALVEK -> 0"},
                        missing))
        << "missing or out of order: " << missing << "\n"
        << result.TraceText();
    EXPECT_EQ(Contains(result.trace, font_tool_run), c.font_tool_runs) << result.TraceText();
    EXPECT_EQ(world.Exists('C', "TALVEK/TYPSTART.LOG"), c.font_tool_runs);
  }
}

}  // namespace
}  // namespace einricht::e2e

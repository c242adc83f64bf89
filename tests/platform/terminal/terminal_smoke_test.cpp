// The terminal console on a real terminal: a painter program runs inside tmux, which shows what
// reached the screen; the shell around it checks that the terminal is left as it was found.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/printable.h"
#include "support/tmux_pane.h"

namespace einricht {
namespace {

using testing::CellLook;
using testing::LooksOf;
using testing::PaneOptions;
using testing::TmuxPane;

// One painter in its own tmux server.
class PainterPane : public TmuxPane {
 public:
  // The painter is given "out" as the name for its results: the tests read "out" itself and files
  // such as "out.ready" and "out.trace" beside it.
  PainterPane(const std::string& mode, const PaneOptions& options)
      : TmuxPane({EINRICHT_TERMINAL_PAINTER, mode, "out"}, options) {}

  // Whether the painter has drawn its screen.
  bool Ready() {
    // Ended() stops the wait early when the painter dies before drawing. The second look at the
    // file then tells the two outcomes apart, and a painter that drew and ended at once still
    // counts as ready.
    return Started() && testing::WaitFor([&] { return Exists("out.ready") || Ended(); }) &&
           Exists("out.ready");
  }
};

PaneOptions Terminal(const char* term, const char* locale, int width = 100, int height = 30) {
  PaneOptions options;
  options.term = term;
  options.locale = locale;
  options.width = width;
  options.height = height;
  return options;
}

// To be called after Finish(), when the program has left the terminal. A failed ASSERT returns
// from here only, not from the test.
void ExpectTerminalAsFound(PainterPane& pane) {
  // Two missing files would compare as equal, so "before" has to hold something first.
  ASSERT_NE(pane.File("before"), "");
  EXPECT_EQ(testing::TerminalModes(pane.File("after")), testing::TerminalModes(pane.File("before")))
      << "terminal modes";
  EXPECT_EQ(pane.Display("#{cursor_flag}"), "1") << "cursor visible";
  EXPECT_EQ(pane.Display("#{alternate_on}"), "0") << "no alternate screen";
}

class TerminalSmokeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so machines without tmux report these
    // tests as skipped and not as failed.
    if (!testing::TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  }
};

const PaneOptions kUtf8Terminal = Terminal("screen-256color", "C.UTF-8");
constexpr const char* kBoxMiddle = "║ Grüße, Welt! ║";

TEST_F(TerminalSmokeTest, DrawsTheModelInEachLocaleAndLeavesTheTerminalAsFound) {
  struct Case {
    const char* name;
    PaneOptions options;
    const char* top_of_box;
    const char* middle_of_box;
    CellLook box;        // yellow on blue
    CellLook selection;  // black on light grey
    CellLook body;       // light grey on black
  };
  // The looks are foreground, background, bold and reverse, with colours in ANSI order: yellow is
  // 11, not the 14 of DOS. -1 stands for no colour set; there the box shows as bold and reversed,
  // the selection as reversed only.
  const Case kCases[] = {
      {"utf-8 with 256 colours",
       kUtf8Terminal,
       "╔══════════════╗",
       kBoxMiddle,
       {11, 4},
       {0, 7},
       {7, 0}},
      {"ascii with 8 colours",
       Terminal("screen", "C"),
       "+==============+",
       "| Gruese, Welt!|",  // room for one of the two letters
       {11, 4},
       {0, 7},
       {7, 0}},
      {"without colour",
       [] {
         PaneOptions options = Terminal("screen-256color", "C.UTF-8");
         options.environment = {"NO_COLOR=1"};
         return options;
       }(),
       "╔══════════════╗",
       kBoxMiddle,
       {-1, -1, true, true},
       {-1, -1, false, true},
       {-1, -1}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PainterPane pane("keys", c.options);
    ASSERT_TRUE(pane.Ready()) << pane.Capture();
    ASSERT_TRUE(pane.Shows(c.middle_of_box)) << pane.Capture();
    // The box begins in column 10, so the nine columns before it are cut off.
    EXPECT_EQ(pane.Row(5).substr(9), c.top_of_box);
    EXPECT_EQ(pane.Row(24), "Statuszeile");
    EXPECT_EQ(pane.Display("#{cursor_flag}"), "0") << "the hidden cursor shape hides it";

    struct Look {
      const char* what;
      int row, column;
      CellLook expected;
    };
    for (const Look& look : {Look{"box", 6, 10, c.box}, Look{"selection", 10, 10, c.selection},
                             Look{"body", 12, 10, c.body}}) {
      // Rows and columns count from 1 in the table and from 0 in the looks. The row may end before
      // the wanted column, hence the check of its length before the cell is read.
      std::vector<CellLook> looks = LooksOf(pane.Capture(true))[look.row - 1];
      ASSERT_GE(looks.size(), static_cast<std::size_t>(look.column)) << look.what;
      const CellLook& seen = looks[look.column - 1];
      // With eight colours yellow is sent as bold plus colour 3, with more as colour 11.
      // BrightForeground() lets one expected value, 11, serve for both.
      EXPECT_EQ(seen.BrightForeground(), look.expected.foreground) << look.what;
      EXPECT_EQ(seen.background, look.expected.background) << look.what;
      EXPECT_EQ(seen.reverse, look.expected.reverse) << look.what;
      // Bold is compared only where no colour is expected. Elsewhere it may be just the means of
      // making a colour bright, and the table says nothing about it.
      if (look.expected.foreground < 0) {
        EXPECT_EQ(seen.bold, look.expected.bold) << look.what;
      }
    }

    ASSERT_TRUE(pane.SendKeys({"Escape"}));
    EXPECT_EQ(pane.Finish(), 0);
    ExpectTerminalAsFound(pane);
    // Read after the program has ended and the alternate screen is off, so this is what the user
    // finds above the prompt.
    EXPECT_EQ(pane.Row(6).substr(9), c.middle_of_box) << "the last screen stays readable";
    EXPECT_EQ(pane.File("out.trace"), "bell\nwait 50\n");
  }
}

TEST_F(TerminalSmokeTest, KeysArriveAsDosReadsThem) {
  PainterPane pane("keys", kUtf8Terminal);
  ASSERT_TRUE(pane.Ready()) << pane.Capture();
  // The keys only DOS programs read (F11, Alt-x, Shift-F1, Ctrl-Left, Shift-Tab) are dropped.
  ASSERT_TRUE(pane.SendKeys({"F1",     "F11",   "F10",   "M-x",    "Up",    "S-F1", "Left",
                             "C-Left", "Right", "BTab",  "Down",   "Home",  "End",  "DC",
                             "IC",     "PPage", "NPage", "BSpace", "Enter", "C-c",  "C-x"}));
  // With -l tmux sends the text as it stands instead of looking for key names. Escape needs its
  // own call, or it would be typed as a word.
  ASSERT_TRUE(pane.SendKeys({"-l", "äÖß"}));
  ASSERT_TRUE(pane.SendKeys({"Escape"}));
  EXPECT_EQ(pane.Finish(), 0);
  // A key without a character arrives as 0 and then its scan code: F1 is 0, 59 and Up is 0, 72.
  // The others are single bytes: Ctrl-C is 3 and must not interrupt the program, and ä, Ö and ß
  // are 132, 153 and 225 as in code page 437.
  EXPECT_EQ(pane.File("out"),
            "0\n59\n0\n68\n0\n72\n0\n75\n0\n77\n0\n80\n0\n71\n0\n79\n0\n83\n0\n82\n0\n73\n0\n81\n"
            "8\n13\n3\n24\n132\n153\n225\n27\n");
  ExpectTerminalAsFound(pane);
}

TEST_F(TerminalSmokeTest, EndingSignalsAndCrashesRestoreTheTerminal) {
  struct Case {
    const char* name;
    const char* mode;
    int signal_number;  // 0: a fault, which the sanitizers may answer in their own way
  };
  const Case kCases[] = {
      {"terminated", "wait", SIGTERM},
      {"hung up", "wait", SIGHUP},
      {"aborted", "abort", SIGABRT},
      {"crashed", "crash", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PainterPane pane(c.mode, kUtf8Terminal);
    ASSERT_TRUE(pane.Ready()) << pane.Capture();
    // The first two signals come from outside while the painter waits; in the other modes it
    // brings about its own end once it gets a key.
    if (c.signal_number == SIGTERM || c.signal_number == SIGHUP) {
      kill(pane.ProgramPid(), c.signal_number);
    } else {
      ASSERT_TRUE(pane.SendKeys({"x"}));
    }
    int status = pane.Finish();
    if (c.signal_number != 0) {
      // The shell's way of reporting a death by signal: 15 for SIGTERM gives 143.
      EXPECT_EQ(status, 128 + c.signal_number);
    } else {
      EXPECT_NE(status, 0);
    }
    ExpectTerminalAsFound(pane);
    // The last screen has to stay readable after a violent end too.
    EXPECT_NE(pane.Capture().find(kBoxMiddle), std::string::npos) << pane.Capture();
  }
}

// In an xterm the keys' mode DOS programs read (modifyOtherKeys) is on while one runs, and off
// again however the program ends.
TEST_F(TerminalSmokeTest, TheKeysModeOfDosProgramsIsTurnedOffOnEveryWayOut) {
  // Neither sequence is contained in the other, so a search for kOff cannot stop at a kOn.
  constexpr std::string_view kOn = "\x1b[>4;1m", kOff = "\x1b[>4m";
  struct Case {
    const char* name;
    const char* mode;
    int signal_number;  // 0: a key ends it
    const char* key;
  };
  const Case kCases[] = {
      {"ended", "dos-keys", 0, "Escape"},       {"terminated", "dos-wait", SIGTERM, nullptr},
      {"hung up", "dos-wait", SIGHUP, nullptr}, {"aborted", "dos-abort", 0, "x"},
      {"crashed", "dos-crash", 0, "x"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PainterPane pane(c.mode, Terminal("xterm-256color", "C.UTF-8"));
    ASSERT_TRUE(pane.Ready()) << pane.Capture();
    // What the program writes to the terminal from here on.
    const std::string sent = (pane.Directory() / "sent").string();
    // The pipe must be in place before Enter starts the DOS part, or the sequence that turns the
    // mode on would be missing from the file.
    ASSERT_EQ(pane.Tmux({"pipe-pane", "-t", "pane", "cat > '" + sent + "'"}).status, 0);
    ASSERT_TRUE(pane.SendKeys({"Enter"}));
    // Waits until the painter has reacted to Enter. A signal sent earlier could end it before the
    // mode was ever on, and there would be nothing to turn off.
    ASSERT_TRUE(testing::WaitFor([&] { return pane.Exists("out.dos"); }));
    if (c.signal_number != 0) {
      kill(pane.ProgramPid(), c.signal_number);
    } else {
      ASSERT_TRUE(pane.SendKeys({c.key}));
    }
    pane.Finish();
    std::string bytes;
    // A separate cat writes the file, so the last bytes may arrive after the program has ended.
    // The search starts at the last kOn: an earlier kOff does not count if the mode was turned on
    // again.
    EXPECT_TRUE(testing::WaitFor(
        [&] {
          bytes = pane.File("sent");
          const std::size_t on = bytes.rfind(kOn);
          return on != std::string::npos && bytes.find(kOff, on) != std::string::npos;
        },
        std::chrono::seconds(5)))
        << Printable(bytes, 400);
    ExpectTerminalAsFound(pane);
  }
}

TEST_F(TerminalSmokeTest, AChildGetsTheTerminalAsFoundAndTheScreenIsRedrawnAfterwards) {
  PainterPane pane("child", kUtf8Terminal);
  ASSERT_TRUE(pane.Ready()) << pane.Capture();
  // The modes seen by the child must be those from before the painter started, not the ones the
  // painter needs for reading keys.
  EXPECT_EQ(testing::TerminalModes(pane.File("out.child")),
            testing::TerminalModes(pane.File("before")));
  // Waiting for the box comes first; a capture taken before the redraw could still hold the
  // child's text.
  ASSERT_TRUE(pane.Shows(kBoxMiddle));
  EXPECT_EQ(pane.Capture().find("CHILD-WAS-HERE"), std::string::npos) << pane.Capture();
  ASSERT_TRUE(pane.SendKeys({"Escape"}));
  EXPECT_EQ(pane.Finish(), 0);
  ExpectTerminalAsFound(pane);
}

TEST_F(TerminalSmokeTest, ATooSmallTerminalSaysSoUntilItIsLargeEnough) {
  // 70 by 20 is too small in both directions for a screen of 80 by 25.
  PainterPane pane("keys", Terminal("screen-256color", "C.UTF-8", 70, 20));
  ASSERT_TRUE(pane.Ready()) << pane.Capture();
  ASSERT_TRUE(pane.Shows("zu klein")) << pane.Capture();
  EXPECT_NE(pane.Capture().find("70 x 20"), std::string::npos) << pane.Capture();
  ASSERT_TRUE(pane.Resize(100, 30));
  ASSERT_TRUE(pane.Shows(kBoxMiddle)) << pane.Capture();
  // The box alone is not enough: the message must be gone as well, with no key pressed to bring
  // about the redraw.
  EXPECT_EQ(pane.Capture().find("zu klein"), std::string::npos) << pane.Capture();
  ASSERT_TRUE(pane.SendKeys({"Escape"}));
  EXPECT_EQ(pane.Finish(), 0);
  ExpectTerminalAsFound(pane);
}

}  // namespace
}  // namespace einricht

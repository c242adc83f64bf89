// The terminal console on a real terminal: a painter program runs inside tmux, which shows what
// reached the screen; the shell around it checks that the terminal is left as it was found.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace einricht {
namespace {

namespace fs = std::filesystem;

// Runs a painter program in a private tmux server and checks what the terminal shows and how it is
// left. PainterPane writes a shell script that records the terminal modes, runs the painter, and
// records its exit status and the modes again; these files in a temporary directory carry the
// results back to the test. RunTool issues the tmux commands, WaitFor bridges the delay until a
// file or a text appears, and LooksOf turns a capture into colours per column. A test waits for
// Ready, sends keys or signals, calls Finish, and then compares the terminal with its first state.
struct ToolResult {
  // Stays -1 when no pipe could be made, and is also -1 for a program ended by a signal, so 0
  // always means a normal, successful exit.
  int status = -1;
  std::string output;
};

// Runs a program directly (no shell) and collects its standard output.
ToolResult RunTool(const std::vector<std::string>& arguments) {
  int out[2];
  if (pipe(out) != 0) return {};
  pid_t child = fork();
  if (child == 0) {
    // Only standard output goes into the pipe; error messages still appear with those of the test.
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    // Set in the child alone, so the test's own locale does not change.
    setenv("LC_ALL", "C.UTF-8", 1);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only when execvp failed; 127 is the shell's number for a command not found. _exit
    // skips the exit handlers and buffered output that the child copied from the test process.
    _exit(127);
  }
  // The parent must give up its write end, or the read loop below would never see the end of the
  // output.
  close(out[1]);
  ToolResult result;
  char buffer[4096];
  // The output is read to its end before waitpid; a child with more output than the pipe holds
  // would otherwise block while the parent waits for it.
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) result.output.append(buffer, n);
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// A file that cannot be opened gives an empty string, not an error, so callers must check for
// emptiness where it matters.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Polls until the condition holds; the bound only keeps a broken run from hanging.
bool WaitFor(const std::function<bool()>& condition) {
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The condition is tried before the clock is looked at, so one that already holds costs no
  // delay. It may be called many times and must not change what it waits for.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The colours tmux holds for each column of a line captured with escapes.
struct CellLook {
  int foreground = -1, background = -1;  // ANSI numbers, -1 the terminal's default
  bool bold = false, reverse = false;
  // Eight-colour terminals show a bright foreground as bold.
  int BrightForeground() const {
    // Bold with colour 3 counts as 11, so one expected number serves terminals of 8 and of 256
    // colours. The default, -1, and colours from 8 up are returned unchanged.
    return bold && foreground >= 0 && foreground < 8 ? foreground + 8 : foreground;
  }
};

// capture: a whole pane captured with escapes; tmux carries attributes over from line to line.
std::vector<std::vector<CellLook>> LooksOf(const std::string& capture) {
  // Begins with one row, and each line feed opens another; a capture that ends in a line feed
  // therefore has an empty last row.
  std::vector<std::vector<CellLook>> rows(1);
  const std::string& line = capture;
  // Lives outside the loop and is not reset at a line feed, because a colour set in one line holds
  // in the next until it is changed.
  CellLook current;
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] == '\n') {
      rows.emplace_back();
      ++i;
      continue;
    }
    if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
      // The sequences in such a capture are taken to be SGR, which end in m; "\x1b[1;33m" gives
      // the numbers 1 and 33.
      std::size_t end = line.find('m', i);
      std::vector<int> numbers;
      std::stringstream parameters(line.substr(i + 2, end - i - 2));
      for (std::string number; std::getline(parameters, number, ';');)
        numbers.push_back(number.empty() ? 0 : std::stoi(number));
      // "\x1b[m" has no parameters and means the same as a reset.
      if (numbers.empty()) numbers.push_back(0);
      for (std::size_t k = 0; k < numbers.size(); ++k) {
        int n = numbers[k];
        if (n == 0) current = CellLook{};
        if (n == 1) current.bold = true;
        if (n == 22) current.bold = false;
        if (n == 7) current.reverse = true;
        if (n == 27) current.reverse = false;
        if (n >= 30 && n <= 37) current.foreground = n - 30;
        if (n == 39) current.foreground = -1;
        if (n >= 40 && n <= 47) current.background = n - 40;
        if (n == 49) current.background = -1;
        // Bright colours follow the eight normal ones: 93 becomes 11, the same number that 38;5;11
        // gives.
        if (n >= 90 && n <= 97) current.foreground = n - 90 + 8;
        if (n >= 100 && n <= 107) current.background = n - 100 + 8;
        // The 256-colour form takes three numbers, as in 38;5;1. The two after the first are
        // skipped, or the colour 1 would be read again as bold.
        if ((n == 38 || n == 48) && k + 2 < numbers.size() && numbers[k + 1] == 5) {
          (n == 38 ? current.foreground : current.background) = numbers[k + 2];
          k += 2;
        }
      }
      i = end + 1;
      continue;
    }
    // One look for each character, not for each byte: the three bytes of a box line add one
    // column. This holds as long as a character fills one column.
    if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) rows.back().push_back(current);
    ++i;
  }
  return rows;
}

// One painter in its own tmux server, started from a shell that records the terminal's modes
// before and after it.
class PainterPane {
 public:
  PainterPane(const std::string& mode, const std::string& environment, int width = 100,
              int height = 30) {
    // The counter keeps the socket names of one process apart, the process number those of tests
    // running at the same time.
    static int panes = 0;
    std::string pattern = (fs::path(::testing::TempDir()) / "terminal-smoke-XXXXXX").string();
    // Leaves started_ false and directory_ empty, so Ready fails and the destructor has nothing to
    // undo.
    if (mkdtemp(pattern.data()) == nullptr) return;
    directory_ = pattern;
    socket_ = "einricht-smoke-" + std::to_string(getpid()) + "-" + std::to_string(++panes);
    std::ofstream script(directory_ / "run.sh");
    // The order matters: status is written before after, so whoever sees after can read status.
    // The second record gets its final name by a rename and is thus complete when it appears. The
    // sleep keeps the pane open so that its last screen can still be captured.
    script << "stty -a > before\n"
           << EINRICHT_TERMINAL_PAINTER << " " << mode << " out 2> err\n"
           << "echo $? > status\n"
           << "stty -a > after.part && mv after.part after\n"
           << "exec sleep 600\n";
    // Closing writes the script out before tmux starts a shell that reads it.
    script.close();
    // The session is detached, so its size comes from -x and -y and not from a real terminal. The
    // -c option makes the test directory the working directory, where the relative names of the
    // script end up.
    started_ = Tmux({"new-session", "-d", "-x", std::to_string(width), "-y", std::to_string(height),
                     "-c", directory_.string(), "-s", "smoke", "env " + environment + " sh run.sh"})
                   .status == 0;
  }
  ~PainterPane() {
    // The server goes first, so that its shell and painter no longer work in the directory when it
    // is removed.
    if (started_) Tmux({"kill-server"});
    if (!directory_.empty()) fs::remove_all(directory_);
  }

  // Whether the painter has drawn its screen.
  bool Ready() {
    // The status file appears when the painter has ended, so a painter that fails at once ends the
    // wait early; Ready is then false because out.ready is missing.
    return started_ && WaitFor([&] { return Exists("out.ready") || Exists("status"); }) &&
           Exists("out.ready");
  }
  bool Exists(const std::string& name) const { return fs::exists(directory_ / name); }
  std::string File(const std::string& name) const { return ReadFile(directory_ / name); }

  ToolResult Tmux(std::vector<std::string> arguments) {
    // The socket name gives this pane a server apart from the user's own, and /dev/null as
    // configuration keeps the user's settings out of the results. The -u option has tmux use
    // UTF-8.
    arguments.insert(arguments.begin(), {"tmux", "-u", "-L", socket_, "-f", "/dev/null"});
    return RunTool(arguments);
  }
  std::string Display(const std::string& format) {
    // The line feed that tmux prints is kept, so the callers compare with "1\n" and not with "1".
    return Tmux({"display", "-p", "-t", "smoke", format}).output;
  }
  std::string Capture(bool escapes = false) {
    std::vector<std::string> arguments = {"capture-pane", "-p", "-t", "smoke"};
    if (escapes) arguments.push_back("-e");
    return Tmux(arguments).output;
  }
  std::string Row(int row) {  // counted from 1
    std::stringstream lines(Capture());
    std::string line;
    for (int k = 0; k < row; ++k) std::getline(lines, line);
    return line;
  }
  bool Shows(const std::string& text) {
    // Output reaches the tmux screen some time after the painter wrote it, so a single capture
    // could come too early; a new one is taken for each try.
    return WaitFor([&] { return Capture().find(text) != std::string::npos; });
  }
  bool SendKeys(std::vector<std::string> keys) {
    // The caller's words follow the target, so a first word such as "-l" is still read by tmux as
    // an option.
    keys.insert(keys.begin(), {"send-keys", "-t", "smoke"});
    return Tmux(keys).status == 0;
  }
  // The painter's exit status as the shell saw it.
  int Finish() {
    // Waits for after, the last file the script makes, so status is there and the terminal modes
    // are on record. Without it in time the result is -1, which no exit status equals.
    if (!WaitFor([&] { return Exists("after"); })) return -1;
    return std::stoi(File("status"));
  }

 private:
  fs::path directory_;
  std::string socket_;
  bool started_ = false;
};

// The modes of `stty -a`, without its first line (speed and size).
std::string Modes(const std::string& stty) {
  // The first line holds the window size, which differs after a resize although the modes are the
  // same. Text without a line feed comes back whole, since npos + 1 is 0.
  return stty.substr(stty.find('\n') + 1);
}

void ExpectTerminalAsFound(PainterPane& pane) {
  // ReadFile gives an empty string for a missing file, so two missing records would otherwise pass
  // as equal modes.
  ASSERT_NE(pane.File("before"), "");
  EXPECT_EQ(Modes(pane.File("after")), Modes(pane.File("before"))) << "terminal modes";
  EXPECT_EQ(pane.Display("#{cursor_flag}"), "1\n") << "cursor visible";
  EXPECT_EQ(pane.Display("#{alternate_on}"), "0\n") << "no alternate screen";
}

class TerminalSmokeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // RunTool reports 127 when there is no tmux to run, and the tests are then skipped, not
    // failed.
    if (RunTool({"tmux", "-V"}).status != 0) GTEST_SKIP() << "tmux is not installed";
  }
};

// Put into the shell command after env, where the blanks separate the assignments; a value with a
// blank in it would need quoting.
constexpr const char* kUtf8Terminal = "TERM=screen-256color LC_ALL=C.UTF-8";
constexpr const char* kBoxMiddle = "║ Grüße, Welt! ║";

TEST_F(TerminalSmokeTest, DrawsTheModelInEachLocaleAndLeavesTheTerminalAsFound) {
  struct Case {
    const char* name;
    const char* environment;
    const char* top_of_box;
    const char* middle_of_box;
    CellLook box;        // yellow on blue
    CellLook selection;  // black on light grey
    CellLook body;       // light grey on black
  };
  // In ASCII both ü and ß become a single letter here, so "Gruse" is as wide as the original and
  // the blank before the right edge stays.
  const Case kCases[] = {
      {"utf-8 with 256 colours",
       kUtf8Terminal,
       "╔══════════════╗",
       kBoxMiddle,
       {11, 4},
       {0, 7},
       {7, 0}},
      {"ascii with 8 colours",
       "TERM=screen LC_ALL=C",
       "+==============+",
       "| Gruse, Welt! |",
       {11, 4},
       {0, 7},
       {7, 0}},
      {"without colour",
       "TERM=screen-256color LC_ALL=C.UTF-8 NO_COLOR=1",
       "╔══════════════╗",
       kBoxMiddle,
       {-1, -1, true, true},
       {-1, -1, false, true},
       {-1, -1}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PainterPane pane("keys", c.environment);
    ASSERT_TRUE(pane.Ready()) << pane.Capture();
    ASSERT_TRUE(pane.Shows(c.middle_of_box)) << pane.Capture();
    EXPECT_EQ(pane.Row(5).substr(9), c.top_of_box);
    EXPECT_EQ(pane.Row(24), "Statuszeile");
    EXPECT_EQ(pane.Display("#{cursor_flag}"), "0\n") << "the hidden cursor shape hides it";

    struct Look {
      const char* what;
      int row, column;
      CellLook expected;
    };
    for (const Look& look : {Look{"box", 6, 10, c.box}, Look{"selection", 10, 10, c.selection},
                             Look{"body", 12, 10, c.body}}) {
      // The capture is taken with escapes, and the whole pane is read although one cell is wanted,
      // because attributes carry over from earlier lines.
      std::vector<CellLook> looks = LooksOf(pane.Capture(true))[look.row - 1];
      ASSERT_GE(looks.size(), static_cast<std::size_t>(look.column)) << look.what;
      const CellLook& seen = looks[look.column - 1];
      EXPECT_EQ(seen.BrightForeground(), look.expected.foreground) << look.what;
      EXPECT_EQ(seen.background, look.expected.background) << look.what;
      EXPECT_EQ(seen.reverse, look.expected.reverse) << look.what;
      // A bright colour may be shown through bold, depending on the terminal, so bold is compared
      // only where the default colour is expected.
      if (look.expected.foreground < 0) {
        EXPECT_EQ(seen.bold, look.expected.bold) << look.what;
      }
    }

    ASSERT_TRUE(pane.SendKeys({"Escape"}));
    EXPECT_EQ(pane.Finish(), 0);
    ExpectTerminalAsFound(pane);
    EXPECT_EQ(pane.Row(6).substr(9), c.middle_of_box) << "the last screen stays readable";
    // The painter's own record of its calls; nothing on the screen would show the bell or the
    // wait.
    EXPECT_EQ(pane.File("out.trace"), "bell\nwait 10\n");
  }
}

TEST_F(TerminalSmokeTest, KeysArriveAsDosReadsThem) {
  PainterPane pane("keys", kUtf8Terminal);
  ASSERT_TRUE(pane.Ready()) << pane.Capture();
  // The names are those of tmux: DC is Delete, IC is Insert, PPage and NPage are the page keys.
  // Each of them is expected as 0 and a scan code, while Backspace, Enter and the Ctrl keys give
  // one number.
  ASSERT_TRUE(pane.SendKeys({"F1", "F10", "Up", "Left", "Right", "Down", "Home", "End", "DC", "IC",
                             "PPage", "NPage", "BSpace", "Enter", "C-c", "C-x"}));
  ASSERT_TRUE(pane.SendKeys({"-l", "äÖß"}));
  ASSERT_TRUE(pane.SendKeys({"Escape"}));
  EXPECT_EQ(pane.Finish(), 0);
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
    if (c.signal_number == SIGTERM || c.signal_number == SIGHUP) {
      // The signal goes to the painter alone. The shell around it must live on, since it records
      // the status and the modes afterwards.
      kill(std::stoi(pane.File("out.pid")), c.signal_number);
    } else {
      ASSERT_TRUE(pane.SendKeys({"x"}));
    }
    int status = pane.Finish();
    if (c.signal_number != 0) {
      // For SIGHUP, 1, the shell reports 129 and for SIGABRT, 6, it reports 134.
      EXPECT_EQ(status, 128 + c.signal_number);
    } else {
      EXPECT_NE(status, 0);
    }
    ExpectTerminalAsFound(pane);
    EXPECT_NE(pane.Capture().find(kBoxMiddle), std::string::npos) << pane.Capture();
  }
}

TEST_F(TerminalSmokeTest, AChildGetsTheTerminalAsFoundAndTheScreenIsRedrawnAfterwards) {
  PainterPane pane("child", kUtf8Terminal);
  ASSERT_TRUE(pane.Ready()) << pane.Capture();
  // The child's record of the modes must equal the one made before the painter started, so the
  // painter's own modes have to be taken back while a child runs.
  EXPECT_EQ(Modes(pane.File("out.child")), Modes(pane.File("before")));
  ASSERT_TRUE(pane.Shows(kBoxMiddle));
  EXPECT_EQ(pane.Capture().find("CHILD-WAS-HERE"), std::string::npos) << pane.Capture();
  ASSERT_TRUE(pane.SendKeys({"Escape"}));
  EXPECT_EQ(pane.Finish(), 0);
  ExpectTerminalAsFound(pane);
}

TEST_F(TerminalSmokeTest, ATooSmallTerminalSaysSoUntilItIsLargeEnough) {
  PainterPane pane("keys", kUtf8Terminal, 70, 20);
  ASSERT_TRUE(pane.Ready()) << pane.Capture();
  ASSERT_TRUE(pane.Shows("zu klein")) << pane.Capture();
  EXPECT_NE(pane.Capture().find("70 x 20"), std::string::npos) << pane.Capture();
  // With no client attached the window keeps its size until this command sets it; 100 x 30 has
  // room for the 80 x 25 screen.
  ASSERT_EQ(pane.Tmux({"resize-window", "-t", "smoke", "-x", "100", "-y", "30"}).status, 0);
  ASSERT_TRUE(pane.Shows(kBoxMiddle)) << pane.Capture();
  EXPECT_EQ(pane.Capture().find("zu klein"), std::string::npos) << pane.Capture();
  ASSERT_TRUE(pane.SendKeys({"Escape"}));
  EXPECT_EQ(pane.Finish(), 0);
  ExpectTerminalAsFound(pane);
}

}  // namespace
}  // namespace einricht

// The headless console: the keyboard-buffer rule, keys typed ahead, screen dumps and their
// format, the virtual clock, and the end when the script runs out.
#include "platform/headless/headless_console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ending/process_end.h"
#include "platform/exit_codes.h"
#include "platform/text/cp437.h"
#include "support/host_files.h"

namespace einricht {
namespace {

// Runs the headless console on scripts parsed from text and checks what a program at its keyboard
// and a reader of its screen file would see. Keyboard cases pass through Keys into a new console,
// and Drive turns the reads and polls into one comparable string. Screen cases write to the
// console, cause a dump and read the file back. Dumps of one console follow each other in that
// file, 52 lines each at 80x25, so a second one starts at index 52. Keys reports a script that
// does not parse as a test failure, but still returns the result's keys.
std::vector<ScriptKey> Keys(const std::string& script) {
  KeyScriptResult result = ParseKeyScript(script);
  EXPECT_EQ(result.error, "") << script;
  return result.keys;
}

// Runs the program's side of the keyboard: R reads a key, P asks whether one is waiting, F
// flushes (reads while one is waiting). Answers what it saw: "0 72 p- 97 f1".
std::string Drive(HeadlessConsole& console, std::string_view steps) {
  std::string seen;
  auto add = [&](const std::string& s) { seen += (seen.empty() ? "" : " ") + s; };
  for (char step : steps) {
    if (step == 'R') {
      // ReadKey ends an exhausted script by throwing ProcessEnd. The exit code becomes part of the
      // answer and the steps left over are dropped.
      try {
        add(std::to_string(console.ReadKey()));
      } catch (const ProcessEnd& end) {
        add("end" + std::to_string(end.exit_code));
        break;
      }
    } else if (step == 'P') {
      add(console.KeyPressed() ? "p+" : "p-");
    } else if (step == 'F') {
      int flushed = 0;
      // This ends only because KeyPressed does not report an ordinary script key before it is
      // read. Otherwise a flush would swallow the rest of the script.
      while (console.KeyPressed()) {
        console.ReadKey();
        ++flushed;
      }
      add("f" + std::to_string(flushed));
    }
  }
  return seen;
}

// One script, the steps Drive takes through it and the answer expected. The steps use Drive's
// letters, and the answer holds one word for each step until the script runs out.
struct BufferCase {
  const char* name;
  const char* script;
  const char* steps;
  const char* seen;
};

// For <Up> "x" with RPRPR, the first read gives 0 and leaves scan code 72 waiting, so the poll
// says p+. The next read takes 72. Then x is not typed ahead, so the poll says p-, and the last
// read gives 120. In <F11> <Alt-X> "a" <Shift-F1>, the first read skips two keys to reach 97, and
// the second skips the last key and ends with 65.
const BufferCase kBufferCases[] = {
    {"nothing waits before the first read", "\"a\"", "PR", "p- 97"},
    {"the next key waits for the next read", "\"ab\"", "RPR", "97 p- 98"},
    {"a flush sees no key of the script", "\"a\" <Return>", "RFR", "97 f0 13"},
    {"an extended key leaves its scan code waiting", "<Up> \"x\"", "RPRPR", "0 p+ 72 p- 120"},
    {"a flush eats the scan code", "<F1> <Esc>", "RFR", "0 f1 27"},
    {"a key typed ahead waits after the one before", "\"a\" <ahead> \"b\" \"c\"", "RPR",
     "97 p+ 98"},
    {"a flush eats a key typed ahead", "\"a\" <ahead> <Esc> <Return>", "RFPR", "97 f1 p- 13"},
    {"ahead after an extended key waits for its scan code", "<Up> <ahead> \"z\"", "RPRPR",
     "0 p+ 72 p+ 122"},
    {"an extended key typed ahead", "\"a\" <ahead> <F10>", "RFP", "97 f2 p-"},
    {"a chain typed ahead is flushed whole", "\"a\" <ahead> \"b\" <ahead> \"c\" \"d\"", "RFR",
     "97 f2 100"},
    {"a first key typed ahead waits at once", "<ahead> <Esc> \"q\"", "PRP", "p+ 27 p-"},
    {"screen marks do not count as keys", "<screen> \"a\" <screen> <screen> \"b\"", "RR", "97 98"},
    {"running out ends with 65", "\"a\"", "RR", "97 end65"},
    {"an empty script ends at the first read", "", "PR", "p- end65"},
    {"running out after an extended key", "<Del>", "RRR", "0 83 end65"},
    // The keys only DOS programs read are dropped at the setup's reads, as a terminal's are.
    {"a key for DOS programs is no key of the setup's", "<F11> <Alt-X> \"a\" <Shift-F1>", "RR",
     "97 end65"},
    {"nor when it is typed ahead", "\"a\" <ahead> <Ctrl-Left> <ahead> <Shift-Tab> <Esc>", "RPR",
     "97 p- 27"},
    {"the plain key where the BIOS has none of its own", "<Shift-Up>", "RR", "0 72"},
};

TEST(HeadlessConsoleTest, KeyboardBufferRule) {
  for (const BufferCase& c : kBufferCases) {
    // Declared before the console that is given it, so it is destroyed after it.
    Trace trace;
    HeadlessConsole console(Keys(c.script), {}, trace);
    EXPECT_EQ(Drive(console, c.steps), c.seen) << c.name;
  }
}

// Gives each dump test its own screen file and trace. The helpers read the file anew at every
// call, so they show the dumps made up to then.
class HeadlessDumpTest : public ::testing::Test {
 protected:
  HeadlessOptions Options(bool on_wait = false) {
    HeadlessOptions options;
    options.screen_file = screen_file_;
    options.screen_on_wait = on_wait;
    return options;
  }
  std::vector<std::string> ScreenLines() {
    return testing::TextLines(testing::ReadHostFileOrEmpty(screen_file_));
  }
  // Keeps the header lines alone, so a test can check the number of dumps, their numbering and the
  // cursor without comparing cells. A text row starting with "screen " would be taken for a header
  // too.
  std::vector<std::string> Headers() {
    std::vector<std::string> headers;
    for (const std::string& line : ScreenLines())
      if (line.rfind("screen ", 0) == 0) headers.push_back(line);
    return headers;
  }

  testing::TemporaryDirectory directory_{"headless"};
  // Built from directory_, which must therefore be declared first.
  const std::string screen_file_ = (directory_.Path() / "screen.txt").string();
  Trace trace_;
};

TEST_F(HeadlessDumpTest, DumpFormat) {
  HeadlessConsole console({}, Options(), trace_);
  console.SetTextColour(kYellow);
  console.SetBackground(kBlue);
  console.Write(Text("Ä╔"));
  console.NormalVideo();
  console.MoveCursor(5, 25);
  // The explicit length is needed: a string made from the literal "\0" would be empty and write no
  // cell.
  console.Write(std::string(1, '\0'));
  console.Screen().SetShape({0x21, 0});
  console.DumpScreen();

  std::vector<std::string> lines = ScreenLines();
  // One header, 25 text rows, the "colours" line and 25 colour rows.
  ASSERT_EQ(lines.size(), 52u);
  // The cursor was put in column 5 and the NUL moved it on to 6.
  EXPECT_EQ(lines[0], "screen 1 cursor 6,25 hidden");
  EXPECT_EQ(lines[1], "Ä╔" + std::string(78, ' '));
  EXPECT_EQ(lines[25], std::string(80, ' ')) << "a NUL cell shows as a blank";
  EXPECT_EQ(lines[26], "colours");
  // Each cell takes two hex digits, the foreground first: yellow (14) on blue (1) is attribute 1E
  // and shows as "e1", and normal video 07 shows as "70". Two coloured cells and 78 normal ones
  // fill the row.
  EXPECT_EQ(
      lines[27], "e1e1" + [] {
        std::string rest;
        for (int i = 0; i < 78; ++i) rest += "70";
        return rest;
      }());
  EXPECT_EQ(lines[51].size(), 160u);
  // Column 5 starts at offset (5 - 1) * 2 = 8, so this is the colour of the NUL cell.
  EXPECT_EQ(lines[51].substr(8, 2), "70");
  // Rows with characters beyond ASCII have more bytes than columns, so the length is checked by a
  // round trip through code page 437 and not against 80.
  for (int row = 1; row <= 25; ++row)
    EXPECT_EQ(Cp437ToUtf8(Text(lines[row])).size(), lines[row].size()) << "row " << row;
}

TEST_F(HeadlessDumpTest, DumpShowsThePageOnShow) {
  HeadlessConsole console({}, Options(), trace_);
  console.Write("setup");
  // The text stays on page 0, so the first dump is blank and the second, made after switching
  // back, shows it again.
  console.Screen().SelectPage(1);
  console.DumpScreen();
  console.Screen().SelectPage(0);
  console.DumpScreen();
  std::vector<std::string> lines = ScreenLines();
  ASSERT_EQ(lines.size(), 104u);
  EXPECT_EQ(lines[1], std::string(80, ' '));
  EXPECT_EQ(lines[53].substr(0, 6), "setup ");
}

TEST_F(HeadlessDumpTest, APageInAnotherTextModeIsDumpedInItsOwnSize) {
  struct Case {
    int columns, rows;
    const char* header;
  };
  const Case cases[] = {
      {40, 25, "screen 1 cursor 40,25 visible size 40x25"},
      {80, 50, "screen 1 cursor 80,50 visible size 80x50"},
      {80, 28, "screen 1 cursor 80,28 visible size 80x28"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    // The line count below is that of a single dump, so the file of the case before must be gone.
    std::filesystem::remove(screen_file_);
    HeadlessConsole console({}, Options(), trace_);
    TextScreen& screen = console.Screen();
    screen.SelectPage(1);
    screen.SetChildSize(c.columns, c.rows);
    const std::vector<Cell> last = {{'Z', 0x1E}};
    // Puts a single cell in the bottom right corner, where a dump cut to the wrong size would miss
    // or misplace it.
    screen.PutChildCells(c.columns, c.rows, last);
    screen.SetChildCursor(c.columns, c.rows, true);
    console.DumpScreen();
    const std::vector<std::string> lines = ScreenLines();
    const std::size_t rows = static_cast<std::size_t>(c.rows);
    // Text rows and colour rows, with the header and the "colours" line: 52 lines for 25 rows, 102
    // for 50.
    ASSERT_EQ(lines.size(), 2 * rows + 2);
    EXPECT_EQ(lines[0], c.header);
    EXPECT_EQ(lines[rows], std::string(c.columns - 1, ' ') + "Z");
    EXPECT_EQ(lines[rows + 1], "colours");
    EXPECT_EQ(lines[2 * rows + 1].size(), 2u * c.columns);
    EXPECT_EQ(lines[2 * rows + 1].substr(2u * c.columns - 2), "e1");
  }
}

TEST_F(HeadlessDumpTest, ScreenMarkDumpsAtTheNextKeyWait) {
  HeadlessConsole console(Keys("\"a\" <screen> <Up> <screen> \"b\""), Options(), trace_);
  console.Write("1");
  EXPECT_EQ(console.ReadKey(), 'a');
  // The mark stands behind "a", so reading that key does not reach it yet.
  EXPECT_EQ(console.Dumps(), 0);
  console.Write("2");
  EXPECT_EQ(console.ReadKey(), 0);  // the first dump: "12"
  console.Write("3");
  EXPECT_EQ(console.ReadKey(), 72);  // the scan code is no wait for a new key
  console.Write("4");
  EXPECT_EQ(console.ReadKey(), 'b');  // the second dump: "1234"
  std::vector<std::string> lines = ScreenLines();
  ASSERT_EQ(lines.size(), 104u);
  EXPECT_EQ(lines[0], "screen 1 cursor 3,1 visible");
  EXPECT_EQ(lines[1].substr(0, 3), "12 ");
  EXPECT_EQ(lines[52], "screen 2 cursor 5,1 visible");
  EXPECT_EQ(lines[53].substr(0, 5), "1234 ");
}

TEST_F(HeadlessDumpTest, ScreenMarkBeforeTheFirstKey) {
  HeadlessConsole console(Keys("<screen> <Return>"), Options(), trace_);
  console.Write("hello");
  // The mark is served before the key is returned, with the cursor behind the five letters.
  EXPECT_EQ(console.ReadKey(), 13);
  EXPECT_EQ(Headers(), std::vector<std::string>{"screen 1 cursor 6,1 visible"});
}

// The mark at the end has no key after it, so both the mark and the running out call for a dump at
// the same read. One is written.
TEST_F(HeadlessDumpTest, RunningOutWritesTheScreenOnce) {
  HeadlessConsole console(Keys("<Return> <screen>"), Options(), trace_);
  EXPECT_EQ(console.ReadKey(), 13);
  console.Write("last");
  try {
    console.ReadKey();
    FAIL() << "the script had no key left";
  } catch (const ProcessEnd& end) {
    EXPECT_EQ(end.exit_code, kExitScriptRanOut);
  }
  console.DumpScreenAtExit();  // as main does: the screen was written already
  EXPECT_EQ(Headers(), std::vector<std::string>{"screen 1 cursor 5,1 visible"});
  EXPECT_EQ(ScreenLines()[1].substr(0, 5), "last ");
}

TEST_F(HeadlessDumpTest, DumpAtExitAfterAChange) {
  HeadlessConsole console(Keys("<screen> <Return>"), Options(), trace_);
  console.ReadKey();
  console.DumpScreenAtExit();  // nothing changed since the <screen> dump
  // Moving the cursor is change enough for another dump, though no cell differs.
  console.MoveCursor(2, 2);
  console.DumpScreenAtExit();
  EXPECT_EQ(Headers(), (std::vector<std::string>{"screen 1 cursor 1,1 visible",
                                                 "screen 2 cursor 2,2 visible"}));
}

TEST_F(HeadlessDumpTest, ScreenOnWaitDumpsEveryWait) {
  HeadlessConsole console({}, Options(/*on_wait=*/true), trace_);
  console.Write("frame");
  console.Wait(250);
  // The bell goes to the trace and leaves the cursor at 6,1.
  console.Write("\a");
  // A wait of no length still dumps, but does not move the clock.
  console.Wait(0);
  EXPECT_EQ(Headers(), (std::vector<std::string>{"screen 1 cursor 6,1 visible",
                                                 "screen 2 cursor 6,1 visible"}));
  EXPECT_EQ(trace_.Lines(), (std::vector<std::string>{"wait 250", "bell", "wait 0"}));
  EXPECT_EQ(console.Now(), 250);
}

TEST_F(HeadlessDumpTest, WaitsWithoutScreenOnWaitDumpNothing) {
  HeadlessConsole console({}, Options(), trace_);
  console.Wait(1000);
  // A negative wait counts as 0: it is traced as "wait 0" and the clock stays at 1000.
  console.Wait(-5);
  EXPECT_EQ(console.Now(), 1000);
  EXPECT_TRUE(Headers().empty());
  EXPECT_EQ(trace_.Lines(), (std::vector<std::string>{"wait 1000", "wait 0"}));
}

TEST(HeadlessConsoleTest, UnwritableScreenFileIsReported) {
  Trace trace;
  HeadlessOptions options;
  options.screen_file = "/nonexistent-dir/screen.txt";
  EXPECT_FALSE(HeadlessConsole({}, options, trace).ok());
  // Naming no screen file is no error, unlike naming one that cannot be opened.
  EXPECT_TRUE(HeadlessConsole({}, {}, trace).ok());
}

}  // namespace
}  // namespace einricht

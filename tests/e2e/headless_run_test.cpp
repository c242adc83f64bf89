// The real binary, started headless over temporary drives: its exit codes, the screen file,
// the trace, and what it says when the options are wrong.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/exit_codes.h"
#include "support/child_run.h"
#include "support/host_files.h"
#include "support/tmux_pane.h"

namespace {

namespace fs = std::filesystem;

using einricht::testing::ChildRun;
using einricht::testing::ReadHostFileOrEmpty;
using einricht::testing::RunChild;
using einricht::testing::TemporaryDirectory;
using einricht::testing::TextLines;
using einricht::testing::WriteHostFile;

// The two streams are kept apart so that a test can demand that one of them stays empty.
struct RunResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// GoogleTest builds a new fixture for each test, so each has its own temporary root with empty A
// and C directories. Tests write their scripts with Write(), build the options from Drives() or
// Headless(), and hand them to Run(), which collects the exit code and both streams.
class HeadlessRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "A");
    fs::create_directories(root_ / "C");
  }

  fs::path Write(const std::string& name, const std::string& content) {
    fs::path path = root_ / name;
    WriteHostFile(path, content);
    return path;
  }

  // Runs the binary with standard input from `input`, never from a terminal, and without
  // TALVEK_DRIVES unless `drives_environment` is given.
  RunResult Run(const std::vector<std::string>& arguments, const std::string& input = "",
                std::optional<std::string> drives_environment = std::nullopt,
                const fs::path& directory = {}, std::function<void()> setup = {}) {
    // The same three names serve each run of a test, so the streams are read into the result
    // before the next call replaces them. An empty `input` gives the child an end of file at once.
    fs::path in = Write("stdin.txt", input), out = root_ / "stdout.txt", err = root_ / "stderr.txt";
    RunResult result;
    ChildRun child;
    child.program = EINRICHT_BINARY;
    child.arguments = arguments;
    // The default, an empty path, starts the child in root_; a file the binary made under a
    // relative name would then turn up there.
    child.directory = directory.empty() ? root_ : directory;
    child.setup = std::move(setup);
    child.input = in;
    child.output = out;
    child.error = err;
    child.drives = std::move(drives_environment);
    result.exit_code = RunChild(child);
    result.out = ReadHostFileOrEmpty(out);
    result.err = ReadHostFileOrEmpty(err);
    return result;
  }

  std::vector<std::string> Drives() {
    return {"--drive", "A=" + (root_ / "A").string(), "--drive", "C=" + (root_ / "C").string()};
  }
  // Names screen.txt and trace.txt below root_, which is where ExpectRanOut() looks for them. The
  // list ends with a complete option and value, so a test may append further options.
  std::vector<std::string> Headless(const std::string& keys_file) {
    std::vector<std::string> arguments = Drives();
    for (const std::string& a :
         {std::string("--cd"), std::string("A:\\"), std::string("--keys"), keys_file,
          std::string("--screen"), (root_ / "screen.txt").string(), std::string("--trace"),
          (root_ / "trace.txt").string()})
      arguments.push_back(a);
    return arguments;
  }

  TemporaryDirectory temporary_{"e2e"};
  // Initialised from temporary_, which must stay declared above it: members are initialised in
  // order of declaration.
  const fs::path root_ = temporary_.Path();
};

// A wrong option is told in one line naming it and a pointer to --help, nothing more.
void ExpectWrongOption(const RunResult& result, const std::string& name, const std::string& what) {
  EXPECT_EQ(result.exit_code, einricht::kExitWrongOptions) << name << ": " << result.err;
  std::vector<std::string> lines = TextLines(result.err);
  // The lines are indexed below, so a wrong count has to stop here. ASSERT_EQ leaves only this
  // function; the calling test goes on with its next case.
  ASSERT_EQ(lines.size(), 2u) << name << ": " << result.err;
  EXPECT_EQ(lines[0].rfind("einricht: ", 0), 0u) << name << ": " << lines[0];
  // `what` may be any part of the line, so a case can leave out the temporary path that the
  // message also holds.
  EXPECT_NE(lines[0].find(what), std::string::npos) << name << ": " << lines[0];
  EXPECT_EQ(lines[1], "Try 'einricht --help'.") << name;
  EXPECT_EQ(result.out, "") << name;
}

TEST_F(HeadlessRunTest, WrongOptionsEndWith64AndOneLine) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    const char* message;
  };
  // For "no drive" it matters that Run() passes no TALVEK_DRIVES by default: a drive from the
  // environment would hide the error. /tmp stands in the others as a directory that exists.
  const Case cases[] = {
      {"unknown option", {"--bogus"}, "unknown option --bogus"},
      {"unknown short option", {"-x"}, "unknown option -x"},
      {"no drive", {"--keys", "-"}, "no drive is mapped"},
      {"unmapped start drive",
       {"--drive", "C=/tmp", "--keys", "-", "--cd", "D:\\"},
       "drive D is not mapped"},
      {"screen and trace on standard output",
       {"--drive", "C=/tmp", "--keys", "-", "--screen", "-", "--trace", "-"},
       "--trace - and --screen - name the same file"},
  };
  for (const Case& c : cases) ExpectWrongOption(Run(c.arguments), c.name, c.message);
}

// What --keys may name that is no key script, and relative drives once the working directory
// is gone: each a wrong option with its reason, never a crash or an endless read.
TEST_F(HeadlessRunTest, InputsThatCannotServeAreWrongOptions) {
  fs::path huge = Write("huge.keys", "");
  // Gives the file a size of 100 MiB, well over the 16 MiB named in the message, without writing
  // that much data.
  fs::resize_file(huge, 100 * 1024 * 1024);
  fs::create_directories(root_ / "world" / "A");
  fs::create_directories(root_ / "world" / "C");
  fs::path keys = Write("keys.txt", "");
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::optional<std::string> drives_environment;
    bool vanished_directory;  // started in a directory that is removed before the binary runs
    const char* message;
  };
  const Case cases[] = {
      {"keys from a directory",
       {"--drive", "C=/tmp", "--keys", "/tmp"},
       {},
       false,
       "key script /tmp: is a directory"},
      {"keys without end",
       {"--drive", "C=/tmp", "--keys", "/dev/zero"},
       {},
       false,
       "key script /dev/zero: is larger than 16 MiB"},
      {"keys too large",
       {"--drive", "C=/tmp", "--keys", huge.string()},
       {},
       false,
       "is larger than 16 MiB"},
      {"a relative drive option",
       {"--drive", "C=world/C", "--keys", keys.string()},
       {},
       true,
       "--drive C=world/C: a relative directory, but the working directory no longer exists"},
      {"relative drives in the environment",
       {"--keys", keys.string()},
       "A=world/A;C=world/C",
       true,
       "TALVEK_DRIVES: A=world/A: a relative directory"},
      {"a relative demo world",
       {"--demo", "world", "--keys", keys.string()},
       {},
       true,
       "--demo world: a relative directory"},
  };
  for (const Case& c : cases) {
    std::function<void()> setup;
    fs::path gone = root_ / "gone";
    if (c.vanished_directory) {
      // Made anew for each such case, since the setup of the case before has removed it.
      fs::create_directories(gone);
      // The removal is left to the setup because the child has to be inside the directory first;
      // it could not be started in one that is already gone. rmdir() succeeds because nothing was
      // put there.
      setup = [gone] { ::rmdir(gone.c_str()); };
    }
    ExpectWrongOption(
        Run(c.arguments, "", c.drives_environment, c.vanished_directory ? gone : root_, setup),
        c.name, c.message);
  }
}

// A key script that tries to drive the terminal, or holds a huge token, gets a short error
// that shows the bytes instead of sending them.
TEST_F(HeadlessRunTest, KeyScriptErrorsShowNoRawControlsAndStayShort) {
  // 15 MiB stays below the 16 MiB limit on scripts, so the error comes from the token and not from
  // the size of the file.
  const std::string huge_token(15 * 1024 * 1024, 'x');
  struct Case {
    const char* name;
    std::string script;
    const char* shown;
  };
  const Case cases[] = {
      {"a title and a clear", "<Return>\n\"\x1b]2;hacked\x07\x1b[2J\"x\n",
       "line 2: \"\\x1b]2;hacked\\x07\\x1b[2J\"x: a blank must follow the closing quote"},
      {"a control in a key name", "<Ret\x1b[2Jurn>", "line 1: <Ret\\x1b[2Jurn>: unknown key name"},
      {"a huge token", "<Return> " + huge_token, "line 1: xxxxxxxx"},
  };
  for (const Case& c : cases) {
    fs::path keys = Write("keys.txt", c.script);
    RunResult result = Run(Headless(keys.string()));
    ExpectWrongOption(result, c.name, c.shown);
    // ExpectWrongOption() checks only that the spelled-out form is there; these two checks add
    // that no raw escape byte comes with it and that a token of 15 MiB is cut to a short message.
    EXPECT_EQ(result.err.find('\x1b'), std::string::npos) << c.name;
    EXPECT_LT(result.err.size(), 300u) << c.name;
  }
}

TEST_F(HeadlessRunTest, AMalformedScriptMakesNoDemoWorld) {
  fs::path keys = Write("keys.txt", "<Retrun>\n");
  RunResult result = Run({"--demo", (root_ / "world").string(), "--keys", keys.string()});
  ExpectWrongOption(result, "malformed", "line 1: <Retrun>: unknown key name");
  // The script has to be checked before the demo world is made: a refused run leaves no directory
  // behind.
  EXPECT_FALSE(fs::exists(root_ / "world"));
}

// Puts a pseudo-terminal's far end on the child's descriptor `fd`.
void TerminalOn(int fd) {
  // Runs as a child's setup. O_NOCTTY keeps the new terminal from becoming the controlling
  // terminal of the process.
  int control = ::posix_openpt(O_RDWR | O_NOCTTY);
  // The far end can be opened only after grantpt() and unlockpt(). On failure _exit() ends the
  // child without running the test program's exit handlers, and 125 differs from the expected exit
  // code 64, so the test fails instead of passing by accident.
  if (control < 0 || ::grantpt(control) != 0 || ::unlockpt(control) != 0) ::_exit(125);
  int terminal = ::open(::ptsname(control), O_RDWR | O_NOCTTY);
  // Replaces the file that Run() set up for this descriptor. `control` is left open on purpose of
  // the terminal: once its last descriptor is closed, the terminal counts as hung up.
  if (terminal < 0 || ::dup2(terminal, fd) < 0) ::_exit(125);
}

TEST_F(HeadlessRunTest, WithoutKeysAndWithoutATerminalNamesWhatIsNoneAndPointsToKeys) {
  const struct {
    int terminal_fd;  // -1: neither
    const char* said;
  } cases[] = {
      {-1, "standard input and output are not a terminal"},
      {STDIN_FILENO, "standard output is not a terminal"},
      {STDOUT_FILENO, "standard input is not a terminal"},
  };
  for (const auto& c : cases) {
    std::function<void()> setup;
    // Only one of the two descriptors becomes a terminal; the other keeps its file from Run().
    // With -1 the setup stays empty and both are files, so the message has to name both.
    if (c.terminal_fd >= 0) setup = [fd = c.terminal_fd] { TerminalOn(fd); };
    RunResult result = Run(Drives(), "", std::nullopt, {}, setup);
    EXPECT_EQ(result.exit_code, einricht::kExitWrongOptions) << c.said;
    EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("--keys"), std::string::npos) << result.err;
  }
}

TEST_F(HeadlessRunTest, MalformedKeyScriptNamesLineAndToken) {
  fs::path keys = Write("keys.txt", "; a comment\n<Return>\n  <Retrun>\n");
  RunResult result = Run(Headless(keys.string()));
  EXPECT_EQ(result.exit_code, einricht::kExitWrongOptions);
  EXPECT_NE(result.err.find("line 3: <Retrun>"), std::string::npos) << result.err;
  // The script is refused before any screen is written, although --screen was given.
  EXPECT_FALSE(fs::exists(root_ / "screen.txt"));
}

TEST_F(HeadlessRunTest, MissingKeyScriptEndsWith64) {
  RunResult result = Run(Headless((root_ / "no-such-keys.txt").string()));
  EXPECT_EQ(result.exit_code, einricht::kExitWrongOptions);
  // The message has to name the file that could not be read, not just the option.
  EXPECT_NE(result.err.find("no-such-keys.txt"), std::string::npos) << result.err;
}

TEST_F(HeadlessRunTest, HelpAndVersion) {
  for (const char* option : {"--help", "-h"}) {
    RunResult help = Run({option});
    EXPECT_EQ(help.exit_code, einricht::kExitFinished) << option;
    // Help that was asked for is a success: it goes to standard output, and standard error stays
    // empty.
    EXPECT_EQ(help.out.rfind("usage: einricht", 0), 0u) << option << ": " << help.out;
    EXPECT_NE(help.out.find("exit codes:"), std::string::npos) << option;
    EXPECT_EQ(help.err, "") << option;
  }
  for (const char* option : {"--version", "-V"}) {
    RunResult version = Run({option});
    EXPECT_EQ(version.exit_code, einricht::kExitFinished) << option;
    EXPECT_EQ(version.out.rfind("einricht ", 0), 0u) << option << ": " << version.out;
  }
}

// Plain text is written in the locale's charset: the printer list, and a message quoting the
// path dialog ("nicht möglich"). A Latin-1 locale is made for the test where localedef can.
TEST_F(HeadlessRunTest, PlainTextIsInTheLocalesCharset) {
  const fs::path locales = root_ / "locales";
  fs::create_directories(locales);
  // Compiles the locale into a directory named like the LANG value used below. A status other than
  // 0, for instance where the locale sources are not installed, only leaves the Latin-1 case out.
  const bool latin1 = einricht::testing::RunTool({"localedef", "-i", "de_DE", "-f", "ISO-8859-1",
                                                  (locales / "de_DE.ISO-8859-1").string()})
                          .status == 0;
  // This answer is refused, and the message that says so quotes the dialog; its "ö" is what shows
  // the charset on standard error.
  const fs::path answers = Write("refused.answers", "path = A:\\TALVEK\n");
  struct Case {
    const char* lang;
    std::string epson, possible;  // as the printer list and the message spell them
  };
  // In Latin-1 the degree sign is the single byte B0 and "ö" is F6. The plain C locale has
  // neither, so the sign is dropped and "ö" becomes "oe". A hex escape runs on over hex digits:
  // \xF6 ends properly here because "g" is none, but a letter from a to f behind it would need a
  // split literal.
  const Case cases[] = {
      {"C.UTF-8", "9-Nadeldrucker (Epson°)", "nicht möglich"},
      {"de_DE.ISO-8859-1", "9-Nadeldrucker (Epson\xB0)", "nicht m\xF6glich"},
      {"C", "9-Nadeldrucker (Epson)", "nicht moeglich"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    if (std::string(c.lang).starts_with("de_DE") && !latin1) {
      std::cout << "no Latin-1 locale made (localedef, Debian locales): " << c.lang
                << " left out\n";
      continue;
    }
    // LC_ALL and LC_CTYPE take precedence over LANG, so a value inherited from the caller would
    // defeat the case. LOCPATH sends the C library to the locale made above. As a setup this
    // changes the child's environment and not that of the test program.
    const auto in_locale = [&] {
      ::unsetenv("LC_ALL");
      ::unsetenv("LC_CTYPE");
      ::setenv("LANG", c.lang, 1);
      ::setenv("LOCPATH", locales.c_str(), 1);
    };
    const RunResult listed = Run({"--list-printers"}, "", std::nullopt, {}, in_locale);
    EXPECT_EQ(listed.exit_code, einricht::kExitFinished) << listed.err;
    // The trailing blank makes sure that nothing is appended to the name, such as a leftover byte
    // of the degree sign.
    EXPECT_NE(listed.out.find("1   " + c.epson + " "), std::string::npos) << listed.out;
    std::vector<std::string> arguments = Drives();
    arguments.insert(arguments.end(), {"--cd", "A:\\", "--answers", answers.string()});
    const RunResult refused = Run(arguments, "", std::nullopt, {}, in_locale);
    EXPECT_EQ(refused.exit_code, einricht::kExitScriptRanOut) << refused.err;
    EXPECT_NE(refused.err.find(c.possible), std::string::npos) << refused.err;
  }
}

// The script runs out at the program's first question: exit 65, the screen at that moment in
// the screen file, the trace ending in the exit code.
void ExpectRanOut(const RunResult& result, const fs::path& root) {
  EXPECT_EQ(result.exit_code, einricht::kExitScriptRanOut) << result.err;
  std::vector<std::string> screen = TextLines(ReadHostFileOrEmpty(root / "screen.txt"));
  // A dump of 80x25 is 52 lines: the header, 25 rows, "colours" and 25 colour rows. The loop below
  // indexes within whole dumps, so less than one must stop here.
  ASSERT_GE(screen.size(), 52u);
  EXPECT_EQ(screen.size() % 52, 0u);
  for (std::size_t dump = 0; dump < screen.size(); dump += 52) {
    // Dumps are numbered from 1 without gaps: the second header is at index 52, and 52 / 52 + 1
    // gives 2.
    EXPECT_EQ(screen[dump].rfind("screen " + std::to_string(dump / 52 + 1) + " cursor ", 0), 0u)
        << screen[dump];
    EXPECT_EQ(screen[dump + 26], "colours");
    for (int row = 27; row < 52; ++row) EXPECT_EQ(screen[dump + row].size(), 160u);
  }
  std::vector<std::string> trace = TextLines(ReadHostFileOrEmpty(root / "trace.txt"));
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back(), "exit 65");
}

TEST_F(HeadlessRunTest, AbsoluteDrivesServeWithoutAWorkingDirectory) {
  fs::path keys = Write("keys.txt", "");
  fs::path gone = root_ / "gone";
  fs::create_directories(gone);
  // The counterpart of the vanished-directory cases above: drives given by their full paths do not
  // need the working directory, so the run gets as far as the first question.
  RunResult result =
      Run(Headless(keys.string()), "", std::nullopt, gone, [gone] { ::rmdir(gone.c_str()); });
  ExpectRanOut(result, root_);
}

// "-" puts the screen or the trace on standard output, in the form its file would have.
TEST_F(HeadlessRunTest, ScreenAndTraceOnStandardOutput) {
  fs::path keys = Write("keys.txt", "");
  std::vector<std::string> arguments = Drives();
  arguments.insert(arguments.end(), {"--cd", "A:\\", "--keys", keys.string(), "--screen", "-",
                                     "--trace", (root_ / "trace.txt").string()});
  RunResult screen = Run(arguments);
  EXPECT_EQ(screen.exit_code, einricht::kExitScriptRanOut) << screen.err;
  std::vector<std::string> lines = TextLines(screen.out);
  // Exactly one dump: standard output may hold nothing besides the screen, and an empty script
  // gives only the dump at the end.
  ASSERT_EQ(lines.size(), 52u) << screen.out;
  EXPECT_EQ(lines[0].rfind("screen 1 cursor ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[26], "colours");
  // "-" must not be taken for a file name. The child runs in root_, so such a file would be found
  // here.
  EXPECT_FALSE(fs::exists(root_ / "-"));

  arguments = Drives();
  arguments.insert(arguments.end(), {"--cd", "A:\\", "--keys", keys.string(), "--trace", "-"});
  RunResult trace = Run(arguments);
  EXPECT_EQ(trace.exit_code, einricht::kExitScriptRanOut) << trace.err;
  // Compares with the file left by the run before, which had the same keys. This holds only if the
  // trace is the same from run to run and does not depend on --screen.
  EXPECT_EQ(trace.out, ReadHostFileOrEmpty(root_ / "trace.txt"));
  EXPECT_FALSE(fs::exists(root_ / "-"));
}

TEST_F(HeadlessRunTest, RunningOutOfKeysEndsWith65) {
  // A script with only a comment holds no keys and has to end like an empty one.
  fs::path keys = Write("keys.txt", "; nothing to type\n");
  RunResult result = Run(Headless(keys.string()));
  ExpectRanOut(result, root_);
}

TEST_F(HeadlessRunTest, KeysFromStandardInputAndDrivesFromTheEnvironment) {
  // The variable takes the drives as letter=directory, separated by semicolons. No --drive is
  // passed below, so the mapping can come only from here.
  std::string drives = "A=" + (root_ / "A").string() + ";C=" + (root_ / "C").string();
  RunResult result =
      Run({"--keys", "-", "--cd", "A:\\", "--screen", (root_ / "screen.txt").string(), "--trace",
           (root_ / "trace.txt").string()},
          "<screen>\n", drives);
  // ExpectRanOut() accepts any whole number of dumps, so this test does not fix how many the
  // script's <screen> token leads to.
  ExpectRanOut(result, root_);
}

TEST_F(HeadlessRunTest, ScreenOnWaitDumpsAtEveryWait) {
  fs::path keys = Write("keys.txt", "");
  std::vector<std::string> arguments = Headless(keys.string());
  arguments.push_back("--screen-on-wait");
  RunResult result = Run(arguments);
  ExpectRanOut(result, root_);
  std::vector<std::string> trace = TextLines(ReadHostFileOrEmpty(root_ / "trace.txt"));
  std::size_t waits = 0;
  // The comparison adds 1 for each trace line that starts with "wait " and 0 for the others.
  for (const std::string& line : trace) waits += line.rfind("wait ", 0) == 0;
  EXPECT_GE(waits, 1u) << "the welcome box waits";
  std::size_t dumps = TextLines(ReadHostFileOrEmpty(root_ / "screen.txt")).size() / 52;
  EXPECT_GE(dumps, waits);
  // One wait may give one or two dumps: the final one is allowed on top but not required.
  EXPECT_LE(dumps, waits + 1) << "one dump per wait and one when the keys ran out";
}

TEST_F(HeadlessRunTest, DemoWorldIsCreatedAndMapped) {
  fs::path world = root_ / "world";
  fs::path keys = Write("keys.txt", "");
  // Neither --drive nor --cd is given, and the directory does not exist yet: --demo alone has to
  // make the world, map its drives and choose where to start.
  RunResult result =
      Run({"--demo", world.string(), "--keys", keys.string(), "--screen",
           (root_ / "screen.txt").string(), "--trace", (root_ / "trace.txt").string()});
  ExpectRanOut(result, root_);
  EXPECT_TRUE(fs::is_directory(world / "A"));
  EXPECT_TRUE(fs::is_directory(world / "C"));
}

}  // namespace

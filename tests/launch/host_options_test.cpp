// The host options: the drive table from TALVEK_DRIVES, --demo and --drive in that order of
// precedence, the start and program paths, headless mode, and every way of getting them wrong.
#include "launch/host_options.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "support/host_files.h"

namespace einricht {
namespace {

// The options as "drives A=/a C=/c | cd X | program Y | keys F screen S trace T | flags".
std::string Describe(const HostOptions& o) {
  // Options still at their default are mostly left out, so the expected strings stay short and an
  // option that is set by mistake shows up as extra text.
  std::string out = "drives";
  for (const auto& [letter, directory] : o.drives.Entries())
    out += std::string(" ") + letter + "=" + directory.string();
  // These two are written even when empty. That is why expected strings hold two blanks after cd
  // and a trailing blank after program.
  out += " | cd " + o.start_directory + " | program " + o.program_path;
  // Keys, answers, labels, engine, timeout and sandbox open a new part with a bar, while the files
  // and flags below join the current part with a blank. A trace without keys therefore follows
  // directly on the program: "program  trace t", with two blanks.
  if (!o.keys_file.empty()) out += " | keys " + o.keys_file;
  if (!o.answers_file.empty()) out += " | answers " + o.answers_file;
  if (!o.screen_file.empty()) out += " screen " + o.screen_file;
  if (!o.trace_file.empty()) out += " trace " + o.trace_file;
  if (!o.record_file.empty()) out += " record " + o.record_file;
  if (o.monochrome) out += " mono";
  // One user is the default and is not shown. The cases fix the limits: 255 is taken, 0 and 256
  // are refused, and so are a sign and trailing letters, as in +3 and 3a.
  if (o.users != 1) out += " users " + std::to_string(o.users);
  if (o.screen_on_wait) out += " on-wait";
  if (o.real_time) out += " real-time";
  if (o.help) out += " help";
  if (o.version) out += " version";
  if (o.list_printers) out += " list-printers";
  // Labels are shown as stored, in capitals and code page 437, split like a file name after eight
  // characters. "Über alles1" has eleven characters, the most allowed: the first eight become
  // \x9a, BER, a blank and ALL, then come the dot and ES1.
  for (const auto& [letter, label] : o.volume_labels)
    out += std::string(" | label ") + letter + "=" + label;
  if (!o.dos_engine.empty()) out += " | engine " + o.dos_engine;
  // 600 seconds is the default. The longest value taken is a day, 24 * 60 * 60 = 86400; 86401, 0
  // and values with a unit such as 5m are refused.
  if (o.child_timeout_seconds != 600)
    out += " | timeout " + std::to_string(o.child_timeout_seconds);
  // The sandbox is on unless it is switched off, so only the off state leaves a mark.
  if (!o.dos_sandbox) out += " | no sandbox";
  return out;
}

// A null error means the options must parse and match the description in full. Otherwise the error
// must begin with the given text, and the description is ignored.
struct OptionsCase {
  const char* name;
  // The arguments alone, without the program's own name in front.
  std::vector<std::string> arguments;
  // Unset and empty are separate inputs, though both map no drive: with no drive option either,
  // the empty string ends in the error that no drive is mapped.
  const char* environment;  // TALVEK_DRIVES, or nullptr when unset
  const char* described;    // when the options are right
  // A start is enough, so a case can stop before a long explanation and still fix which option and
  // value are named.
  const char* error;        // start of the error otherwise
};

// Precedence does not depend on the order of the arguments. With A=/ea;D=/ed in the environment,
// --drive C=/oc and then --demo /w, the demo replaces A, the drive option keeps C although it came
// first, and D remains. The demo also supplies the start directory and program path unless they
// are given; a start directory of its own moves the program path along with it. Some literals are
// split because a hex escape swallows every hex digit after it: \x9b followed by 2, or \x9a
// followed by B, would run on into another number.
const OptionsCase kOptionsCases[] = {
    {"drives from options",
     {"--drive", "A=/a", "--drive", "c=/c"},
     nullptr,
     "drives A=/a C=/c | cd  | program ",
     nullptr},
    {"drives from the environment",
     {},
     "A=/ea;C=/ec",
     "drives A=/ea C=/ec | cd  | program ",
     nullptr},
    {"an option overrides its letter only",
     {"--drive", "C=/oc"},
     "A=/ea;C=/ec",
     "drives A=/ea C=/oc | cd  | program ",
     nullptr},
    {"values after an equals sign",
     {"--drive=A=/a", "--cd=A:\\X", "--keys=-"},
     nullptr,
     "drives A=/a | cd A:\\X | program  | keys -",
     nullptr},
    {"every headless option",
     {"--drive", "A=/a", "--drive", "B=/b", "--mono", "--keys", "k", "--screen", "s",
      "--screen-on-wait", "--trace", "t", "--real-time", "--cd", "b:\\", "--program",
      "A:\\SETUP\\EINRICHT.EXE"},
     nullptr,
     "drives A=/a B=/b | cd b:\\ | program A:\\SETUP\\EINRICHT.EXE | keys k screen s trace t mono "
     "on-wait real-time",
     nullptr},
    {"a trace without keys",
     {"--drive", "C=/c", "--trace", "t"},
     nullptr,
     "drives C=/c | cd  | program  trace t",
     nullptr},
    {"a recording of a terminal session",
     {"--drive", "C=/c", "--record", "r.cast"},
     nullptr,
     "drives C=/c | cd  | program  record r.cast",
     nullptr},
    {"the demo world maps A and C and starts from the diskette",
     {"--demo", "/w"},
     nullptr,
     "drives A=/w/A C=/w/C | cd A:\\ | program A:\\EINRICHT.EXE",
     nullptr},
    {"the demo world started in the installed directory",
     {"--demo", "/w", "--cd", "C:\\TALVEK"},
     nullptr,
     "drives A=/w/A C=/w/C | cd C:\\TALVEK | program C:\\TALVEK\\EINRICHT.EXE",
     nullptr},
    {"the demo world with a program path of its own",
     {"--demo", "/w", "--cd", "C:\\TALVEK\\", "--program", "A:\\EINRICHT.EXE"},
     nullptr,
     "drives A=/w/A C=/w/C | cd C:\\TALVEK\\ | program A:\\EINRICHT.EXE",
     nullptr},
    {"the demo world over the environment, a drive option over both",
     {"--drive", "C=/oc", "--demo", "/w"},
     "A=/ea;D=/ed",
     "drives A=/w/A C=/oc D=/ed | cd A:\\ | program A:\\EINRICHT.EXE",
     nullptr},
    {"network users",
     {"--drive", "C=/c", "--users", "3"},
     nullptr,
     "drives C=/c | cd  | program  users 3",
     nullptr},
    {"the most network users",
     {"--drive", "C=/c", "--users=255"},
     nullptr,
     "drives C=/c | cd  | program  users 255",
     nullptr},
    {"no network user",
     {"--drive", "C=/c", "--users", "0"},
     nullptr,
     "",
     "--users 0: expected a number from 1 to 255"},
    {"too many network users",
     {"--drive", "C=/c", "--users", "256"},
     nullptr,
     "",
     "--users 256: expected a number from 1 to 255"},
    {"users that are no number",
     {"--drive", "C=/c", "--users", "3a"},
     nullptr,
     "",
     "--users 3a: expected a number from 1 to 255"},
    {"users with a sign",
     {"--drive", "C=/c", "--users", "+3"},
     nullptr,
     "",
     "--users +3: expected a number from 1 to 255"},
    {"help needs no drives", {"--help"}, nullptr, "drives | cd  | program  help", nullptr},
    {"help in short", {"-h"}, nullptr, "drives | cd  | program  help", nullptr},
    {"the printer list needs no drives",
     {"--list-printers"},
     nullptr,
     "drives | cd  | program  list-printers",
     nullptr},
    {"answers in place of keys",
     {"--drive", "C=/c", "--answers", "a", "--screen", "s", "--real-time"},
     nullptr,
     "drives C=/c | cd  | program  | answers a screen s real-time",
     nullptr},
    {"answers and keys together",
     {"--drive", "C=/c", "--answers", "a", "--keys", "k"},
     nullptr,
     "",
     "--keys and --answers do not go together"},
    {"a recording of an answered run",
     {"--drive", "C=/c", "--answers", "-", "--record", "r.cast"},
     nullptr,
     "",
     "--record records a terminal session and does not go with --answers"},
    {"version needs no drives", {"--version"}, nullptr, "drives | cd  | program  version", nullptr},
    {"version in short", {"-V"}, nullptr, "drives | cd  | program  version", nullptr},
    {"the screen on standard output",
     {"--drive", "C=/c", "--keys", "k", "--screen", "-", "--trace", "t"},
     nullptr,
     "drives C=/c | cd  | program  | keys k screen - trace t",
     nullptr},
    {"the trace on standard output",
     {"--drive", "C=/c", "--keys", "k", "--screen", "s", "--trace", "-"},
     nullptr,
     "drives C=/c | cd  | program  | keys k screen s trace -",
     nullptr},

    {"an unknown option", {"--drive", "A=/a", "--bogus"}, nullptr, "", "unknown option --bogus"},
    {"a plain argument", {"A=/a"}, nullptr, "", "unknown option A=/a"},
    {"a value missing at the end",
     {"--drive", "A=/a", "--keys"},
     nullptr,
     "",
     "--keys needs a value"},
    {"a value given to a flag",
     {"--drive", "A=/a", "--mono=yes"},
     nullptr,
     "",
     "--mono takes no value"},
    {"a drive without a directory", {"--drive", "A="}, nullptr, "", "--drive A=: expected X=DIR"},
    {"a drive without a letter", {"--drive", "/a"}, nullptr, "", "--drive /a: expected X=DIR"},
    {"a drive with a digit", {"--drive", "1=/a"}, nullptr, "", "--drive 1=/a: expected"},
    {"no drive at all", {"--keys", "k"}, nullptr, "", "no drive is mapped"},
    {"an empty environment maps nothing", {}, "", "", "no drive is mapped"},
    {"a malformed environment", {}, "A:/a", "", "TALVEK_DRIVES=A:/a: expected"},
    {"a start directory that is no DOS path",
     {"--drive", "C=/c", "--cd", "/c/TALVEK"},
     nullptr,
     "",
     "--cd /c/TALVEK: expected a DOS path"},
    {"a start directory on an unmapped drive",
     {"--drive", "C=/c", "--cd", "D:\\"},
     nullptr,
     "",
     "--cd D:\\: drive D is not mapped"},
    {"a program path on an unmapped drive",
     {"--drive", "C=/c", "--program", "A:\\EINRICHT.EXE"},
     nullptr,
     "",
     "--program A:\\EINRICHT.EXE: drive A is not mapped"},
    {"a screen file without keys",
     {"--drive", "C=/c", "--screen", "s"},
     nullptr,
     "",
     "--screen needs --keys"},
    {"a recording of a headless run",
     {"--drive", "C=/c", "--keys", "k", "--record", "r.cast"},
     nullptr,
     "",
     "--record records a terminal session"},
    {"the DOS engine and the child timeout",
     {"--drive", "C=/c", "--dos-engine", "/opt/engine", "--child-timeout=5"},
     nullptr,
     "drives C=/c | cd  | program  | engine /opt/engine | timeout 5",
     nullptr},
    {"the DOS engine unconfined",
     {"--drive", "C=/c", "--dos-sandbox=off"},
     nullptr,
     "drives C=/c | cd  | program  | no sandbox",
     nullptr},
    {"a sandbox neither on nor off",
     {"--drive", "C=/c", "--dos-sandbox=no"},
     nullptr,
     "",
     "--dos-sandbox no: expected on or off"},
    {"the longest child timeout",
     {"--drive", "C=/c", "--child-timeout", "86400"},
     nullptr,
     "drives C=/c | cd  | program  | timeout 86400",
     nullptr},
    {"no child timeout of 0",
     {"--drive", "C=/c", "--child-timeout", "0"},
     nullptr,
     "",
     "--child-timeout 0: expected whole seconds"},
    {"no child timeout in minutes",
     {"--drive", "C=/c", "--child-timeout", "5m"},
     nullptr,
     "",
     "--child-timeout 5m: expected whole seconds"},
    {"no child timeout beyond a day",
     {"--drive", "C=/c", "--child-timeout", "86401"},
     nullptr,
     "",
     "--child-timeout 86401: expected whole seconds"},
    {"real time without keys",
     {"--drive", "C=/c", "--real-time"},
     nullptr,
     "",
     "--real-time needs --keys"},
    {"a recording on standard output",
     {"--drive", "C=/c", "--record", "-"},
     nullptr,
     "",
     "--record -: the session is on standard output"},
    {"a trace on standard output beside the terminal session",
     {"--drive", "C=/c", "--trace", "-"},
     nullptr,
     "",
     "--trace -: the session is on standard output"},
    {"screen and trace both on standard output",
     {"--drive", "C=/c", "--keys", "k", "--screen", "-", "--trace", "-"},
     nullptr,
     "",
     "--trace - and --screen - name the same file"},
    {"an escape sequence in an option",
     {"--bogus\x1b]2;x\x07\x1b[2J"},
     nullptr,
     "",
     "unknown option --bogus\\x1b]2;x\\x07\\x1b[2J"},
    {"an escape sequence in the environment",
     {},
     "\x1b[2J",
     "",
     "TALVEK_DRIVES=\\x1b[2J: expected"},
    {"an escape sequence in a DOS path",
     {"--drive", "C=/c", "--cd",
      "C\x9b"
      "2J"},
     nullptr,
     "",
     "--cd C\\x9b2J: expected a DOS path"},
    {"DOS paths turn into code page 437",
     {"--drive", "C=/c", "--cd", "C:\\MÜLLER", "--program", "c:\\MÜLLER\\ÄNDERN.EXE"},
     nullptr,
     "drives C=/c | cd C:\\M\x9a"
     "LLER | program c:\\M\x9a"
     "LLER\\\x8e"
     "NDERN.EXE",
     nullptr},
    {"a DOS path code page 437 cannot spell",
     {"--drive", "C=/c", "--cd", "C:\\PREIS€"},
     nullptr,
     "",
     "--cd C:\\PREIS€: holds a character that code page 437 lacks"},
    {"labels of directory drives",
     {"--drive", "A=/a", "--drive", "C=/c", "--label", "a=System", "--label=C=Über alles1"},
     nullptr,
     "drives A=/a C=/c | cd  | program  | label A=SYSTEM | label C=\x9a"
     "BER ALL.ES1",
     nullptr},
    {"a label too long",
     {"--drive", "A=/a", "--label", "A=ZWÖLFZEICHEN"},
     nullptr,
     "",
     "--label A=ZWÖLFZEICHEN: a label is 1 to 11 characters"},
    {"a label with a dot",
     {"--drive", "A=/a", "--label", "A=TK.EXE"},
     nullptr,
     "",
     "--label A=TK.EXE: a label is"},
    {"an empty label",
     {"--drive", "A=/a", "--label", "A="},
     nullptr,
     "",
     "--label A=: expected X=NAME"},
    {"a label of a drive not mapped",
     {"--drive", "A=/a", "--label", "B=SYSTEM"},
     nullptr,
     "",
     "--label B=: drive B is not mapped"},
    {"a label of an image",
     {"--drive", "A=/etc/passwd", "--label", "A=SYSTEM"},
     nullptr,
     "",
     "--label A=: drive A is an image, which holds its own label"},
};

TEST(HostOptionsTest, ParsesAndChecksTheOptions) {
  for (const OptionsCase& c : kOptionsCases) {
    // An empty error is the sign of success; the options are looked at only then.
    HostOptionsResult result = ParseHostOptions(c.arguments, c.environment);
    if (c.error) {
      // The search starts and ends at position 0, so it is a test for a prefix. Control bytes in
      // an argument must come back spelled out: the escape byte reads \x1b in the message, which
      // keeps it from acting on the terminal that shows the error.
      EXPECT_EQ(result.error.rfind(c.error, 0), 0u)
          << c.name << ": error was \"" << result.error << "\"";
    } else {
      EXPECT_EQ(result.error, "") << c.name;
      // Compared in full, so an option that wrongly changes something else fails here too.
      EXPECT_EQ(Describe(result.options), c.described) << c.name;
    }
  }
}

TEST(HostOptionsTest, AHugeValueIsCutInTheError) {
  // 1 << 20 is 1,048,576 characters after the A, with no equals sign, so the value is malformed as
  // well as huge.
  HostOptionsResult result =
      ParseHostOptions({"--drive", "A" + std::string(1 << 20, 'x')}, nullptr);
  // The message must still open with the option and the beginning of the value, so the user can
  // tell which argument is meant.
  EXPECT_EQ(result.error.rfind("--drive Axxx", 0), 0u) << result.error;
  // The dots mark that something was left out.
  EXPECT_NE(result.error.find("..."), std::string::npos) << result.error;
  // The limit covers the whole message, the explanation included, not just the quoted value.
  EXPECT_LT(result.error.size(), 150u) << result.error;
}

// Outputs on one file, spelled alike or not, are refused; outputs on files of their own are not.
TEST(HostOptionsTest, OutputsOnOneFileAreAWrongOption) {
  testing::TemporaryDirectory directory{"outputs"};
  const std::filesystem::path root = directory.Path();
  // log and other exist before the options are parsed, while new is not created at all. The cases
  // need both kinds: two existing names can be compared as files, but a file that does not exist
  // yet can be recognised only by its path.
  testing::WriteHostFile(root / "log", "");
  testing::WriteHostFile(root / "other", "");
  // Neither name of a hard link leads to the other, so comparing resolved paths would miss this
  // pair; the identity of the file itself has to be compared.
  std::filesystem::create_hard_link(root / "log", root / "hard-link");
  // Unlike the hard link, this one resolves to the path of log.
  std::filesystem::create_symlink(root / "log", root / "symlink");
  // Makes sub/.. a real way back to the root, so sub/../new and new are the same place.
  std::filesystem::create_directories(root / "sub");
  // A trace paired with one other output, and whether the two must be found to be one file.
  struct Case {
    const char* name;
    std::string trace;
    std::string second;  // --screen (headless) or --record
    bool record;
    bool same;
  };
  const std::string r = root.string();
  const Case kCases[] = {
      {"one name twice", r + "/log", r + "/log", false, true},
      {"a new file spelled two ways", r + "/new", r + "/sub/../new", false, true},
      {"an existing file spelled two ways", r + "/log", r + "/./sub/../log", false, true},
      {"a hard link", r + "/log", r + "/hard-link", false, true},
      {"a symbolic link", r + "/symlink", r + "/log", false, true},
      {"the recording and the trace", r + "/log", r + "/symlink", true, true},
      {"two files", r + "/log", r + "/other", false, false},
      {"two new files", r + "/new", r + "/sub/new", false, false},
      {"a new file beside an existing one", r + "/new", r + "/log", false, false},
      {"standard output and a file", "-", r + "/new", false, false},
  };
  // The cases in which the files differ matter as much: two missing files must not count as the
  // same just because neither exists, and standard output must not be confused with a file.
  for (const Case& c : kCases) {
    std::vector<std::string> arguments = {"--drive", "C=/c", "--trace", c.trace};
    if (c.record) {
      // A recording belongs to a terminal session and is refused together with keys, so this
      // branch passes none.
      arguments.insert(arguments.end(), {"--record", c.second});
    } else {
      // A screen file is refused without keys, so they are added to keep that error from hiding
      // the one under test.
      arguments.insert(arguments.end(), {"--keys", "k", "--screen", c.second});
    }
    HostOptionsResult result = ParseHostOptions(arguments, nullptr);
    if (c.same) {
      // The message is searched for anywhere, since it begins with the names of the outputs, which
      // differ from case to case.
      EXPECT_NE(result.error.find("name the same file"), std::string::npos)
          << c.name << ": " << result.error;
    } else {
      EXPECT_EQ(result.error, "") << c.name;
    }
  }
}

// Relative drive directories are resolved against the working directory; when it has been
// removed, each source of drives says so, and absolute directories still serve.
TEST(HostOptionsTest, RelativeDrivesWithoutAWorkingDirectory) {
  // Taken first, while there is still a working directory to ask for; the last line needs it to
  // get back.
  const std::filesystem::path home = std::filesystem::current_path();
  testing::TemporaryDirectory directory{"cwd"};
  const std::filesystem::path gone = directory.Path() / "gone";
  std::filesystem::create_directories(gone);
  // The process has to be inside the directory before it is removed. The removal then leaves it
  // with a working directory that no longer has a path, which is the state under test.
  ASSERT_EQ(chdir(gone.c_str()), 0);
  ASSERT_EQ(rmdir(gone.c_str()), 0);
  // One source of drives per failing case, so each has to report the trouble under its own name.
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    const char* environment;
    const char* error;  // nullptr: right
  };
  // In the environment case only C=c is relative, and the message names that entry rather than the
  // whole variable. The last case uses all three sources at once with absolute directories and
  // must pass, so the working directory may not be needed when nothing is relative.
  const Case kCases[] = {
      {"a drive option",
       {"--drive", "C=c"},
       nullptr,
       "--drive C=c: a relative directory, but "
       "the working directory no longer exists"},
      {"the environment", {}, "A=/a;C=c", "TALVEK_DRIVES: C=c: a relative directory"},
      {"the demo world", {"--demo", "world"}, nullptr, "--demo world: a relative directory"},
      {"absolute directories", {"--drive", "C=/c", "--demo", "/w"}, "A=/a", nullptr},
  };
  for (const Case& c : kCases) {
    HostOptionsResult result = ParseHostOptions(c.arguments, c.environment);
    // The checks in this loop are EXPECT and not ASSERT: an ASSERT would leave the test on failure
    // and skip the return to the old directory below.
    if (c.error) {
      EXPECT_EQ(result.error.rfind(c.error, 0), 0u) << c.name << ": " << result.error;
    } else {
      EXPECT_EQ(result.error, "") << c.name;
    }
  }
  // The working directory belongs to the whole process, so later tests would otherwise start in a
  // directory that is gone.
  ASSERT_EQ(chdir(home.c_str()), 0);
}

// The list here is kept by hand: a new option must be added to it as well as to the usage text, or
// its absence from the help goes unnoticed.
TEST(HostOptionsTest, UsageNamesEveryOption) {
  std::string usage = HostUsage();
  // EXPECT lets the loop go on, so one run reports all the names that are missing.
  for (const char* option : {"--drive",
                             "--label",
                             "--cd",
                             "--program",
                             "--mono",
                             "--users",
                             "--keys",
                             "--screen",
                             "--screen-on-wait",
                             "--trace",
                             "--real-time",
                             "--record",
                             "--dos-engine",
                             "--dos-sandbox=off",
                             "--child-timeout",
                             "--demo",
                             "--answers",
                             "--list-printers",
                             "-h, --help",
                             "-V, --version"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  // The line break and blanks around 74 tie it to the start of a row in the list of exit codes;
  // the bare number could turn up elsewhere.
  for (const char* part : {"answers file:", "old-fonts", "key script:", "<ahead>",
                           "exit codes:", "\n  74 ", "examples:"})
    EXPECT_NE(usage.find(part), std::string::npos) << part;
  // It is read in a terminal of 80 columns.
  for (const std::string& line : testing::TextLines(usage)) EXPECT_LE(line.size(), 79u) << line;
}

}  // namespace
}  // namespace einricht

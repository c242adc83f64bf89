// The host options: the drive table from TALVEK_DRIVES, --demo and --drive in that order of
// precedence, the start and program paths, headless mode, and every way of getting them wrong.
#include "launch/host_options.h"

#include <gtest/gtest.h>

namespace einricht {
namespace {

// The options as "drives A=/a C=/c | cd X | program Y | keys F screen S trace T | flags".
std::string Describe(const HostOptions& o) {
  std::string out = "drives";
  for (const auto& [letter, directory] : o.drives.Entries())
    out += std::string(" ") + letter + "=" + directory.string();
  out += " | cd " + o.start_directory + " | program " + o.program_path;
  if (o.headless) out += " | keys " + o.keys_file;
  if (!o.screen_file.empty()) out += " screen " + o.screen_file;
  if (!o.trace_file.empty()) out += " trace " + o.trace_file;
  if (!o.record_file.empty()) out += " record " + o.record_file;
  if (o.monochrome) out += " mono";
  if (o.screen_on_wait) out += " on-wait";
  if (o.real_time) out += " real-time";
  if (o.help) out += " help";
  if (o.version) out += " version";
  if (!o.dos_engine.empty()) out += " | engine " + o.dos_engine;
  if (o.child_timeout_seconds != 600)
    out += " | timeout " + std::to_string(o.child_timeout_seconds);
  return out;
}

struct OptionsCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* environment;  // TALVEK_DRIVES, or nullptr when unset
  const char* described;    // when the options are right
  const char* error;        // start of the error otherwise
};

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
    {"help needs no drives", {"--help"}, nullptr, "drives | cd  | program  help", nullptr},
    {"version needs no drives", {"--version"}, nullptr, "drives | cd  | program  version", nullptr},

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
};

TEST(HostOptionsTest, ParsesAndChecksTheOptions) {
  for (const OptionsCase& c : kOptionsCases) {
    HostOptionsResult result = ParseHostOptions(c.arguments, c.environment);
    if (c.error) {
      EXPECT_EQ(result.error.rfind(c.error, 0), 0u)
          << c.name << ": error was \"" << result.error << "\"";
    } else {
      EXPECT_EQ(result.error, "") << c.name;
      EXPECT_EQ(Describe(result.options), c.described) << c.name;
    }
  }
}

TEST(HostOptionsTest, UsageNamesEveryOption) {
  std::string usage = HostUsage();
  for (const char* option : {"--drive", "--cd", "--program", "--mono", "--keys", "--screen",
                             "--screen-on-wait", "--trace", "--real-time", "--record",
                             "--dos-engine", "--child-timeout", "--demo", "--help", "--version"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
}

}  // namespace
}  // namespace einricht

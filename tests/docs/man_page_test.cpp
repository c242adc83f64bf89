// The manual page einricht(1): groff formats it without a warning, it documents every host
// option the program knows, and `cmake --install` puts it and the bash completion beside a
// stripped program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "launch/host_options.h"
#include "support/host_files.h"
#include "support/tmux_pane.h"

namespace einricht {
namespace {

namespace fs = std::filesystem;

// Checks the manual page as source and as installed, by running groff, cmake and readelf through
// the shell and searching their output. The first test formats the page and looks up the options
// of HostUsage in it; the second installs the build into a temporary prefix and compares the
// installed documents with those in the source tree. Where a tool is missing, the test is skipped
// and does not fail.
const fs::path kManPage = fs::path(EINRICHT_SOURCE_DIR) / "docs" / "einricht.1";

// Standard output and error of a shell command line.
testing::ToolResult Shell(const std::string& command) {
  // The redirection is appended to the text, so in a command line of several parts it covers the
  // last one.
  return testing::RunTool({"sh", "-c", command + " 2>&1"});
}

// Keeps blanks in a path from splitting it into two shell words; the path itself must hold no
// single quote.
std::string Quoted(const fs::path& path) {
  return "'" + path.string() + "'";
}

// Binary mode keeps the comparison exact to the byte. A file that cannot be opened reads as empty,
// so the callers assert that the installed file exists first.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool HasProgram(const std::string& name) {
  return Shell("command -v " + name + " >/dev/null").status == 0;
}

TEST(ManPageTest, FormatsWithoutWarningsAndDocumentsEveryOption) {
  if (!HasProgram("groff")) GTEST_SKIP() << "groff is not installed (Debian groff-base)";
  // With -z groff prints no page, so whatever is in the output is a warning or an error.
  const testing::ToolResult check = Shell("groff -man -ww -z -Tutf8 " + Quoted(kManPage));
  EXPECT_EQ(check.status, 0);
  EXPECT_EQ(check.output, "") << "groff warns";

  // The -P option tells the terminal driver to leave out colour, bold and underline sequences,
  // which would otherwise break up the words searched for below.
  const testing::ToolResult page = Shell("groff -man -Tutf8 -P-cbou " + Quoted(kManPage));
  ASSERT_EQ(page.status, 0) << page.output;
  for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "ANSWERS FILES",
                              "KEY SCRIPTS", "EXIT STATUS", "ENVIRONMENT", "EXAMPLES"})
    EXPECT_NE(page.output.find(std::string("\n") + section + "\n"), std::string::npos) << section;

  // Every long option of the usage, so that a new one cannot go undocumented.
  const std::string usage = HostUsage();
  int options = 0;
  // Each name runs up to a blank, bracket, equals sign or line end: [--name=off] gives --name. A
  // name at the very end of the usage makes end npos, which takes the rest and stops the loop.
  for (std::size_t at = usage.find("--"); at != std::string::npos; at = usage.find("--", at)) {
    std::size_t end = usage.find_first_of(" ]=\n", at);
    const std::string option = usage.substr(at, end - at);
    at = end;
    ++options;
    EXPECT_NE(page.output.find(option), std::string::npos) << option << " is not in the page";
  }
  // Without a minimum, a usage text in which the loop finds nothing would pass.
  EXPECT_GE(options, 13);
}

TEST(ManPageTest, InstallPutsAStrippedProgramAndItsManualInPlace) {
  if (!HasProgram("cmake") || !HasProgram("readelf"))
    GTEST_SKIP() << "cmake or readelf (Debian binutils) is missing";
  // The install script is looked for beside the program under test, which takes the program's
  // directory to be the build directory.
  const fs::path build = fs::path(EINRICHT_BINARY).parent_path();
  if (!fs::exists(build / "cmake_install.cmake")) GTEST_SKIP() << "no install script in " << build;
  testing::TemporaryDirectory prefix("install");
  const testing::ToolResult install =
      Shell("cmake --install " + Quoted(build) + " --strip --prefix " + Quoted(prefix.Path()));
  ASSERT_EQ(install.status, 0) << install.output;

  const fs::path program = prefix.Path() / "bin" / "einricht";
  ASSERT_TRUE(fs::exists(program)) << install.output;
  const testing::ToolResult version = testing::RunTool({program.string(), "--version"});
  EXPECT_EQ(version.status, 0);
  // Searching backwards from position 0 can match only at the start, so this tests the prefix and
  // leaves the version open.
  EXPECT_EQ(version.output.rfind("einricht ", 0), 0u) << version.output;
  const testing::ToolResult sections = Shell("readelf -S " + Quoted(program));
  EXPECT_EQ(sections.output.find(".symtab"), std::string::npos) << "not stripped";
  EXPECT_EQ(sections.output.find(".debug_info"), std::string::npos) << "not stripped";

  const fs::path manual = prefix.Path() / "share" / "man" / "man1" / "einricht.1";
  ASSERT_TRUE(fs::exists(manual)) << install.output;
  EXPECT_EQ(ReadAll(manual), ReadAll(kManPage));

  const fs::path completion =
      prefix.Path() / "share" / "bash-completion" / "completions" / "einricht";
  ASSERT_TRUE(fs::exists(completion)) << install.output;
  EXPECT_EQ(ReadAll(completion),
            ReadAll(fs::path(EINRICHT_SOURCE_DIR) / "docs" / "einricht.bash-completion"));
}

}  // namespace
}  // namespace einricht

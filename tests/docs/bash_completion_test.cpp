// The bash completion of einricht's options: it offers exactly the options `einricht --help`
// prints, so that a new one cannot go without it, and the values each option takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/host_files.h"
#include "support/tmux_pane.h"

namespace einricht {
namespace {

namespace fs = std::filesystem;
using Words = std::set<std::string>;

const fs::path kCompletion = fs::path(EINRICHT_SOURCE_DIR) / "docs" / "einricht.bash-completion";

// The options in the help text: words that start with - and a letter, with a literal value
// joined by = (--name=off) kept, a placeholder (X=DIR) dropped.
Words HelpOptions() {
  const testing::ToolResult help = testing::RunTool({EINRICHT_BINARY, "--help"});
  EXPECT_EQ(help.status, 0);
  std::string text = help.output;
  std::replace_if(
      text.begin(), text.end(), [](char c) { return std::strchr("[]|,()", c); }, ' ');
  Words options;
  std::istringstream words(text);
  for (std::string word; words >> word;) {
    if (word.size() < 2 || word[0] != '-' || !(std::isalpha(word[1]) || word[1] == '-')) continue;
    const std::size_t equals = word.find('=');
    if (equals != std::string::npos && std::isupper(static_cast<unsigned char>(word[equals + 1])))
      word.resize(equals);
    options.insert(word);
  }
  return options;
}

// A command line split as bash splits it for completion: at blanks, and at = and :, which
// become words of their own; a line ending in a blank ends in an empty word.
std::vector<std::string> BashWords(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  for (char c : line) {
    if (c == ' ' || c == '=' || c == ':') {
      if (!word.empty()) words.push_back(word);
      word.clear();
      if (c != ' ') words.push_back(std::string(1, c));
    } else {
      word += c;
    }
  }
  if (!word.empty() || line.back() == ' ') words.push_back(word);
  return words;
}

// What the completion puts in COMPREPLY for a command line, run in `directory`.
struct Completion {
  std::string registered;  // what `complete -p einricht` says
  Words offered;
};

Completion Complete(const fs::path& directory, const std::string& line) {
  const std::vector<std::string> words = BashWords(line);
  std::vector<std::string> command = {"bash",
                                      "--norc",
                                      "--noprofile",
                                      "-c",
                                      R"(source "$1" || exit 1
         complete -p einricht
         function=$(complete -p einricht | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
         cd "$2" && shift 2
         COMP_LINE=$1 COMP_POINT=${#1}
         shift
         COMP_WORDS=("$@") COMP_CWORD=$(($# - 1))
         "$function" einricht "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
         printf '%s\n' "${COMPREPLY[@]}")",
                                      "bash",
                                      kCompletion.string(),
                                      directory.string(),
                                      line};
  command.insert(command.end(), words.begin(), words.end());
  const testing::ToolResult result = testing::RunTool(command);
  EXPECT_EQ(result.status, 0) << line;
  Completion completion;
  std::istringstream lines(result.output);
  std::getline(lines, completion.registered);
  for (std::string offered; std::getline(lines, offered);)
    if (!offered.empty()) completion.offered.insert(offered);
  return completion;
}

std::string Listed(const Words& words) {
  std::string list;
  for (const std::string& word : words) list += " " + word;
  return list;
}

TEST(BashCompletionTest, OffersExactlyTheOptionsTheHelpPrints) {
  const Words options = HelpOptions();
  EXPECT_GE(options.size(), 21u) << Listed(options);
  EXPECT_TRUE(options.count("-h") && options.count("--version")) << Listed(options);
  testing::TemporaryDirectory directory("completion");
  const Completion completion = Complete(directory.Path(), "einricht ");
  EXPECT_EQ(completion.registered, "complete -F _einricht einricht");
  EXPECT_EQ(completion.offered, options)
      << "offered:" << Listed(completion.offered) << "\nthe help's:" << Listed(options);

  Words starting_d;
  for (const std::string& option : options)
    if (option.rfind("--d", 0) == 0) starting_d.insert(option);
  EXPECT_EQ(Complete(directory.Path(), "einricht --d").offered, starting_d);
}

TEST(BashCompletionTest, OffersTheValuesEachOptionTakes) {
  testing::TemporaryDirectory directory("completion");
  fs::create_directory(directory.Path() / "disk");
  for (const char* file : {"a.img", "b.IMA", "c.td0", "notes.txt"})
    testing::WriteHostFile(directory.Path() / file, "");
  const struct {
    const char* line;
    Words offered;
  } cases[] = {
      // Drive directories and image files, the letter first; readline keeps "A=" itself.
      {"einricht --drive A=", {"a.img", "b.IMA", "c.td0", "disk"}},
      {"einricht --drive=A=d", {"disk"}},
      {"einricht --drive c", {"C="}},
      {"einricht --keys n", {"notes.txt"}},
      {"einricht --answers n", {"notes.txt"}},
      {"einricht --trace=", {"a.img", "b.IMA", "c.td0", "disk", "notes.txt"}},
      {"einricht --demo ", {"disk"}},
      // A DOS path: nothing on the host fits.
      {"einricht --cd C:\\", {}},
      {"einricht --mono --scr", {"--screen", "--screen-on-wait"}},
      {"einricht --list-printers --l", {"--label", "--list-printers"}},
      // The option's one value, after the = that readline keeps.
      {"einricht --dos-sandbox=", {"off"}},
  };
  for (const auto& c : cases) {
    const Completion completion = Complete(directory.Path(), c.line);
    EXPECT_EQ(completion.offered, c.offered) << c.line << ": offered" << Listed(completion.offered);
  }
}

}  // namespace
}  // namespace einricht

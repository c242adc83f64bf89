// The key script grammar: every token kind, comments, escapes and the errors that name their
// line and token.
#include "platform/headless/key_script.h"

#include <gtest/gtest.h>

namespace einricht {
namespace {

// Keys as "13 0.72 ^65 S": codes joined by '.', '^' for a key typed ahead, S for <screen>.
std::string Describe(const std::vector<ScriptKey>& keys) {
  std::string out;
  for (const ScriptKey& key : keys) {
    if (!out.empty()) out += ' ';
    // A mark is no key, so neither its codes nor its ahead flag are shown.
    if (key.kind == ScriptKey::Kind::kScreen) {
      out += 'S';
      continue;
    }
    if (key.ahead) out += '^';
    // The dot keeps one key of two codes apart from two keys: <Up> is "0.72", while the raw bytes
    // #0 #72 would be "0 72". The caret stands once before the whole key, so <PgDn> typed ahead is
    // "^0.81".
    for (std::size_t i = 0; i < key.codes.size(); ++i) {
      if (i) out += '.';
      out += std::to_string(key.codes[i]);
    }
  }
  return out;
}

// A row expects either keys or an error. A null error means the script must parse, and then keys
// is compared in full. With an error set, keys is not looked at.
struct ParseCase {
  const char* name;
  const char* script;
  const char* keys;   // expected Describe() when well formed
  const char* error;  // expected start of the error, or nullptr
};

const ParseCase kParseCases[] = {
    {"empty script", "", "", nullptr},
    {"only blanks and comments", "  \n ; a comment\n\t;another\n", "", nullptr},
    {"text types each character", "\"Ab 1\"", "65 98 32 49", nullptr},
    {"umlauts become CP437", "\"äöüß\"", "132 148 129 225", nullptr},
    {"escaped quote and backslash", R"("a\"b\\c")", "97 34 98 92 99", nullptr},
    {"lone backslash stands for itself", R"("C:\TALVEK\\")", "67 58 92 84 65 76 86 69 75 92",
     nullptr},
    {"empty text types nothing", "\"\" <Return>", "13", nullptr},
    {"plain keys", "<Return> <Esc> <Backspace> <Tab> <Space>", "13 27 8 9 32", nullptr},
    {"control keys", "<Ctrl-A> <Ctrl-X> <Ctrl-Z>", "1 24 26", nullptr},
    {"function keys", "<F1> <F9> <F10>", "0.59 0.67 0.68", nullptr},
    {"cursor keys", "<Up> <Down> <Left> <Right>", "0.72 0.80 0.75 0.77", nullptr},
    {"editing keys", "<Home> <End> <PgUp> <PgDn> <Ins> <Del>", "0.71 0.79 0.73 0.81 0.82 0.83",
     nullptr},
    {"names ignore case", "<return> <ESC> <ctrl-x> <f10> <AHEAD> <pgdn>", "13 27 24 0.68 ^0.81",
     nullptr},
    // Keys with modifiers, as the BIOS gives them; the plain key where it has none of its own.
    {"function keys with modifiers", "<F11> <F12> <Shift-F1> <Ctrl-F10> <alt-f12>",
     "0.133 0.134 0.84 0.103 0.140", nullptr},
    {"cursor keys with modifiers", "<Ctrl-Left> <Ctrl-PgUp> <Alt-Del> <Shift-Home>",
     "0.115 0.132 0.163 0.71", nullptr},
    {"alt with letters and digits", "<Alt-X> <alt-q> <Alt-1> <Alt-0>", "0.45 0.16 0.120 0.129",
     nullptr},
    {"shift tab", "<Shift-Tab>", "0.15", nullptr},
    {"no alt with a sign", "<Alt-.>", "", "line 1: <Alt-.>: unknown key"},
    {"no two modifiers", "<Ctrl-Alt-Del>", "", "line 1: <Ctrl-Alt-Del>: unknown key"},
    {"raw bytes", "#0 #59 #255 #007", "0 59 255 7", nullptr},
    {"ahead marks the next key only", "<Return> <ahead> <Esc> <Esc>", "13 ^27 27", nullptr},
    {"ahead marks the first character of a text", "<ahead> \"ab\"", "^97 98", nullptr},
    {"ahead on a raw byte", "<ahead> #24", "^24", nullptr},
    {"screen marks keep their place", "<screen> \"a\" <screen> <Return>", "S 97 S 13", nullptr},
    {"tokens across lines and tabs", "<Up>\t<Down>\r\n\"x y\"\n<Return>", "0.72 0.80 120 32 121 13",
     nullptr},
    {"semicolon inside text is no comment", "\"a;b\"", "97 59 98", nullptr},
    {"comment line after blanks", "<Return>\n   ; <Bogus>\n<Esc>", "13 27", nullptr},

    {"unknown key name", "<Return>\n<Bogus>", "", "line 2: <Bogus>: unknown key"},
    {"unterminated text", "<Esc>\n\n \"abc", "", "line 3: \"abc: the text has no closing quote"},
    {"escaped closing quote leaves text open", R"("C:\")", "", "line 1: "},
    {"text glued to a token", "\"ab\"<Return>", "", "line 1: \"ab\"<Return>: a blank must follow"},
    {"character outside code page 437", "\"€\"", "", "line 1: \"€\": code page 437 has no"},
    {"invalid UTF-8", "\"\xff\"", "", "line 1: "},
    {"raw byte too large", "#256", "", "line 1: #256: a raw byte is"},
    {"raw byte without number", "#", "", "line 1: #: a raw byte is"},
    {"raw byte not decimal", "#1a", "", "line 1: #1a: a raw byte is"},
    {"bare word", "Return", "", "line 1: Return: expected"},
    {"keys glued together", "<Return><Esc>", "", "line 1: <Return><Esc>: unknown key"},
    {"trailing comment", "<Return> ; why", "", "line 1: ;: a comment must stand on a line"},
    {"ahead at the end", "<Return>\n<ahead>", "", "line 2: <ahead>: no key follows it"},
    {"ahead before a screen mark", "<ahead> <screen> <Return>", "", "line 1: <screen>: "},
    {"ahead twice", "<ahead> <ahead> <Return>", "", "line 1: <ahead>: "},
    {"ahead before an empty text", "<ahead> \"\" <Return>", "", "line 1: \"\": "},
};

TEST(KeyScriptTest, ParsesEveryTokenKind) {
  for (const ParseCase& c : kParseCases) {
    KeyScriptResult result = ParseKeyScript(c.script);
    if (c.error) {
      // Searching backwards from position 0 can match only at the start, so this is a prefix test:
      // 0 means the error begins with the expected text, and anything else, an empty error
      // included, fails.
      EXPECT_EQ(result.error.rfind(c.error, 0), 0u)
          << c.name << ": error was \"" << result.error << "\"";
      EXPECT_TRUE(result.keys.empty()) << c.name;
    } else {
      // Checked before the keys, so a script refused by mistake shows its error and not just a
      // missing list.
      EXPECT_EQ(result.error, "") << c.name;
      EXPECT_EQ(Describe(result.keys), c.keys) << c.name;
    }
  }
}

}  // namespace
}  // namespace einricht

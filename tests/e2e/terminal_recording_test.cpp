// --record: a whole demo installation in a real terminal, recorded as an asciicast (version 2)
// that a player accepts: every line valid JSON, the header's fields, events in time order, and
// what the child programs printed.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <variant>
#include <vector>

#include "e2e/terminal_fixture.h"

#include "platform/exit_codes.h"

namespace einricht::e2e {
namespace {

// Just enough JSON to check a recording: the whole grammar, strings decoded to UTF-8.
struct Json {
  using Array = std::vector<Json>;
  using Object = std::map<std::string, Json>;
  // nullptr_t stands first, so a default-made Json is null; object[*key] makes such a one before
  // the value is assigned.
  std::variant<std::nullptr_t, bool, double, std::string, Array, Object> value;

  bool IsNumber() const { return std::holds_alternative<double>(value); }
  bool IsString() const { return std::holds_alternative<std::string>(value); }
  // Number and String throw std::bad_variant_access on another kind, so ask IsNumber or IsString
  // first; AsArray and AsObject return null instead.
  double Number() const { return std::get<double>(value); }
  const std::string& String() const { return std::get<std::string>(value); }
  const Array* AsArray() const { return std::get_if<Array>(&value); }
  const Object* AsObject() const { return std::get_if<Object>(&value); }
};

// A recursive descent parser with one cursor, at_, that only moves forward. Value picks the rule
// by the next character, and the array and object rules call Value again for their members. A
// syntax error is an empty optional, which each caller hands on up to Document. The text is
// viewed, not copied, so it must outlive the reader.
class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  // The value, when the whole text is one.
  std::optional<Json> Document() {
    std::optional<Json> value = Value();
    Blanks();
    // Blanks may follow the value, but nothing else: "[1] x" leaves the cursor on the x and is
    // refused.
    if (!value || at_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  void Blanks() {
    while (at_ < text_.size() && std::string_view(" \t\r\n").find(text_[at_]) != std::string::npos)
      ++at_;
  }
  // Skips blanks first, so they may stand around brackets, colons and commas. On a mismatch the
  // character itself stays unread for the next rule.
  bool Take(char c) {
    Blanks();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  bool Word(std::string_view word) {
    // substr clips at the end of the text, so a cut word such as "tru" just compares unequal.
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  std::optional<Json> Value() {
    Blanks();
    if (at_ >= text_.size()) return std::nullopt;
    char c = text_[at_];
    if (c == '{') return ObjectValue();
    if (c == '[') return ArrayValue();
    if (c == '"') {
      std::optional<std::string> text = StringValue();
      if (!text) return std::nullopt;
      return Json{*text};
    }
    if (Word("true")) return Json{true};
    if (Word("false")) return Json{false};
    // JSON's null is a Json holding nullptr, distinct from the empty optional that means an error.
    if (Word("null")) return Json{nullptr};
    return NumberValue();
  }

  std::optional<Json> ObjectValue() {
    Json::Object object;
    Take('{');
    // The empty object needs its own test, because the loop insists on a key. For the same reason
    // {"a":1,} fails: after the comma there is no quote.
    if (Take('}')) return Json{object};
    do {
      // StringValue does not skip blanks itself and must start on the quote.
      Blanks();
      std::optional<std::string> key = StringValue();
      if (!key || !Take(':')) return std::nullopt;
      std::optional<Json> value = Value();
      if (!value) return std::nullopt;
      // A repeated key keeps its last value.
      object[*key] = *value;
    } while (Take(','));
    if (!Take('}')) return std::nullopt;
    return Json{object};
  }

  std::optional<Json> ArrayValue() {
    Json::Array array;
    Take('[');
    if (Take(']')) return Json{array};
    do {
      std::optional<Json> value = Value();
      if (!value) return std::nullopt;
      array.push_back(*value);
    } while (Take(','));
    if (!Take(']')) return std::nullopt;
    return Json{array};
  }

  // Also the last resort of Value: whatever is no number fails here for want of a digit. "-1.5e3"
  // passes sign, digits, fraction and exponent and gives -1500, while "1." and "1e" fail because
  // digits must follow.
  std::optional<Json> NumberValue() {
    std::size_t start = at_;
    auto digits = [&] {
      std::size_t from = at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
      return at_ > from;
    };
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    if (!digits()) return std::nullopt;
    if (at_ < text_.size() && text_[at_] == '.') {
      ++at_;
      if (!digits()) return std::nullopt;
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      if (!digits()) return std::nullopt;
    }
    return Json{std::stod(std::string(text_.substr(start, at_ - start)))};
  }

  // Splits the code into groups of six bits from the right. U+00E4 gives 0xC3 0xA4, and U+2502
  // gives 0xE2 0x94 0x82.
  static void AppendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  std::optional<std::string> StringValue() {
    if (at_ >= text_.size() || text_[at_] != '"') return std::nullopt;
    ++at_;
    std::string out;
    while (at_ < text_.size()) {
      // Unsigned, so the bytes of a UTF-8 character, all 0x80 or above, are not taken for control
      // characters below and are copied as they are.
      unsigned char c = static_cast<unsigned char>(text_[at_++]);
      if (c == '"') return out;
      if (c < 0x20) return std::nullopt;  // control characters must be escaped
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      if (at_ >= text_.size()) return std::nullopt;
      char escape = text_[at_++];
      // The two strings run in parallel: n is at index 5 in the first, and index 5 of the second
      // is the line feed. Keep their order the same.
      static const std::string_view kSimple = "\"\\/bfnrt", kMeaning = "\"\\/\b\f\n\r\t";
      if (std::size_t k = kSimple.find(escape); k != std::string_view::npos) {
        out += kMeaning[k];
      } else if (escape == 'u' && at_ + 4 <= text_.size()) {
        unsigned code = std::stoul(std::string(text_.substr(at_, 4)), nullptr, 16);
        at_ += 4;
        AppendUtf8(out, code);
      } else {
        return std::nullopt;
      }
    }
    return std::nullopt;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

// Whether every byte sequence of the text is well-formed UTF-8, as JSON text must be.
bool WellFormedUtf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits give the length: 0xC3 >> 5 is 6, so two bytes; 0xE2 >> 4 is 14, so
    // three. A continuation byte such as 0x80 matches no row and gives 0.
    std::size_t length = c < 0x80         ? 1
                         : (c >> 5) == 6  ? 2
                         : (c >> 4) == 14 ? 3
                         : (c >> 3) == 30 ? 4
                                          : 0;
    // Checked before the loop, which could otherwise read past the end when a character is cut
    // off.
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

TEST_F(TerminalE2eTest, RecordsTheDemoInstallationAsAnAsciicast) {
  const std::string cast = (Root() / "session.cast").string();
  std::vector<std::string> arguments = kFromDiskette;
  arguments.insert(arguments.end(), {"--record", cast});
  auto pane = Start({}, arguments);
  std::vector<ScreenStep> steps = InstallSteps();
  // Without keys, this step only waits for the closing screen, so that Finish is not called in the
  // middle of the installation.
  steps.push_back({"Das System ist fertig installiert!", {}});
  Drive(*pane, steps);
  ASSERT_EQ(pane->Finish(), kExitFinished) << pane->File("err");

  std::ifstream in(cast, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_GE(lines.size(), 2u);
  for (std::size_t i = 0; i < lines.size(); ++i)
    EXPECT_TRUE(WellFormedUtf8(lines[i])) << "line " << i + 1;

  std::optional<Json> header = JsonReader(lines[0]).Document();
  ASSERT_TRUE(header && header->AsObject()) << lines[0];
  const Json::Object& fields = *header->AsObject();
  // A field that is missing or not a number becomes -1, which none of the expected values allows,
  // so the test fails by a comparison and not by an exception.
  auto number = [&](const char* name) {
    auto field = fields.find(name);
    return field != fields.end() && field->second.IsNumber() ? field->second.Number() : -1.0;
  };
  EXPECT_EQ(number("version"), 2);
  EXPECT_EQ(number("width"), 80);
  EXPECT_EQ(number("height"), 25);
  EXPECT_GT(number("timestamp"), 1e9);
  EXPECT_EQ(number("timestamp"), std::floor(number("timestamp")));
  ASSERT_TRUE(fields.count("env") && fields.at("env").AsObject()) << lines[0];
  const Json::Object& env = *fields.at("env").AsObject();
  ASSERT_TRUE(env.count("TERM"));
  EXPECT_EQ(env.at("TERM").String(), "xterm-256color");

  double last_time = 0;
  std::string output, input;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::optional<Json> event = JsonReader(lines[i]).Document();
    // Points into event, so it is valid only within this pass of the loop; null when the line does
    // not parse or is no array.
    const Json::Array* parts = event ? event->AsArray() : nullptr;
    ASSERT_TRUE(parts && parts->size() == 3 && (*parts)[0].IsNumber() && (*parts)[1].IsString() &&
                (*parts)[2].IsString())
        << "line " << i + 1 << ": " << lines[i];
    double time = (*parts)[0].Number();
    // Events may share a time but not go back. Starting from 0 also rules out a negative first
    // time.
    EXPECT_GE(time, last_time) << "line " << i + 1;
    last_time = time;
    const std::string& kind = (*parts)[1].String();
    ASSERT_TRUE(kind == "o" || kind == "i") << "line " << i + 1;
    (kind == "o" ? output : input) += (*parts)[2].String();
  }
  // The welcome box stands for two seconds before the path dialog.
  EXPECT_GT(last_time, 2.0);
  // Frames move over blanks that are shown already, so words stand apart.
  for (const char* word :
       {"Willkommen", "Installation", "Pfad:C:\\TALVEK\\", "Auswahl", "installiert!"})
    EXPECT_NE(output.find(word), std::string::npos) << word;
  // The keys of InstallSteps in their order: Return for the path, Return for the printer, Esc to
  // leave the list, Return at the summary.
  EXPECT_EQ(input, "\r\r\x1b\r");

  // What the children printed on their pseudo-terminals, each beginning on a fresh line below
  // the setup's screen.
  for (const char* child : {"TK: 4 Dateien entpackt.\r\n", "PACK: Schriftarchiv entpackt.\r\n",
                            "ANLAGE: Drucker 1000000 eingetragen.\r\n"}) {
    const std::size_t at = output.find(child);
    ASSERT_NE(at, std::string::npos) << child;
    // The cursor goes to the first column of the row below the lowest one the setup shows.
    const std::regex fresh_line("\x1b\\[[0-9]+;1H(\x1b\\[\\?12l)?\x1b\\[\\?25h$");
    // The pattern is tied to the end of what came before the child's text: "\x1b[9;1H\x1b[?25h"
    // passes, but any output after it would not. On failure up to 40 of the preceding characters
    // are shown.
    EXPECT_TRUE(std::regex_search(output.substr(0, at), fresh_line))
        << child << " after "
        << output.substr(at > 40 ? at - 40 : 0, std::min<std::size_t>(at, 40));
  }
}

TEST_F(TerminalE2eTest, ARecordingThatCannotBeWrittenStopsTheStart) {
  std::vector<std::string> arguments = kFromDiskette;
  // The directory "missing" is not created, so the file cannot be opened. No screen is awaited, as
  // the program is expected to end by itself.
  arguments.insert(arguments.end(), {"--record", (Root() / "missing" / "session.cast").string()});
  auto pane = Start({}, arguments);
  EXPECT_EQ(pane->Finish(), kExitWrongOptions);
  EXPECT_NE(pane->File("err").find("cannot write the recording"), std::string::npos)
      << pane->File("err");
  ExpectTerminalAsFound(*pane);
}

// A finished installation whose recording lost its lines says so and does not end with 0.
TEST_F(TerminalE2eTest, ARecordingThatCannotBeWrittenCompletelyEndsWith74) {
  std::vector<std::string> arguments = kFromDiskette;
  // /dev/full can be opened, but writes to it fail for lack of space. So the start succeeds,
  // unlike with a missing directory, and the installation runs to its closing screen.
  arguments.insert(arguments.end(), {"--record", "/dev/full"});
  auto pane = Start({}, arguments);
  std::vector<ScreenStep> steps = InstallSteps();
  steps.push_back({"Das System ist fertig installiert!", {}});
  Drive(*pane, steps);
  EXPECT_EQ(pane->Finish(), kExitIncompleteOutput) << pane->File("err");
  // Compared whole, so a second message on standard error would fail the test too.
  EXPECT_EQ(pane->File("err"),
            "einricht: the recording /dev/full is incomplete: No space left on device\n");
  ExpectTerminalAsFound(*pane);
}

}  // namespace
}  // namespace einricht::e2e

// Parsing the answers file: names, values, printer words, and a line named for each error.
#include "launch/answers_file.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <vector>

#include "installer/printer_selection.h"
#include "launch/host_options.h"
#include "launch/input_file.h"
#include "platform/headless/key_script.h"
#include "platform/text/cp437.h"
#include "platform/text/printable.h"

namespace einricht {
namespace {

// Answers files are a few lines; a larger one is a mistake.
constexpr std::size_t kAnswersLimitMib = 1;

// The cast matters where char is signed: std::tolower is undefined for negative values other than
// EOF, and bytes from 128 up would be negative.
char Lower(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

std::string Lowered(std::string_view text) {
  std::string lowered(text);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), Lower);
  return lowered;
}

// Strips blanks and tabs at both ends. The result is a view into the argument, so it is valid only
// as long as the text behind it.
std::string_view Trimmed(std::string_view text) {
  const std::size_t begin = text.find_first_not_of(" \t");
  // Text of nothing but blanks has no first character to cut from and gives an empty view.
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// Restricted to ASCII, so the bytes of a character such as "°" end a word: "Epson°" gives "epson".
bool IsWordCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Runs of ASCII letters and digits, lowered.
std::vector<std::string> Words(std::string_view text) {
  // "24-Nadeldrucker (NEC°/Epson°)" gives 24, nadeldrucker, nec and epson.
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (IsWordCharacter(c)) {
      word += Lower(c);
    } else if (!word.empty()) {
      words.push_back(std::move(word));
      // A moved-from string has an unspecified value, so it is emptied before the next word is
      // collected.
      word.clear();
    }
  }
  // A word that runs to the end of the text has no separator behind it to store it.
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// Empty text does not count as digits.
bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

std::string ShownLabel(PrinterType type) {
  // Trimmed returns a view into the temporary UTF-8 string, so it is copied into a string of its
  // own before that temporary is gone.
  return std::string(Trimmed(Cp437ToUtf8(PrinterLabel(type))));
}

// The value in code page 437, or why it cannot be typed.
std::optional<std::string> TypedText(std::string_view utf8, std::string& why) {
  std::string cp437;
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t length = Utf8CharacterLength(utf8.substr(i));
    if (length == 0) {
      why = "not valid UTF-8";
      return std::nullopt;
    }
    const std::string_view character = utf8.substr(i, length);
    const std::string byte = Utf8ToCp437(character);
    // Utf8ToCp437 gives "?" for a character the code page lacks; only a "?" that really stands in
    // the text may pass.
    if (byte == "?" && character != "?") {
      why = "code page 437 has no character " + std::string(character);
      return std::nullopt;
    }
    // This also refuses a tab inside a value, which Trimmed removes only at the ends.
    if (static_cast<std::uint8_t>(byte[0]) < 32) {
      why = "a control character cannot be typed";
      return std::nullopt;
    }
    cp437 += byte;
    i += length;
  }
  return cp437;
}

// Parses one answers text into result_. Parse cuts it into lines, ParseLine checks the form and
// the name of each, and SetAnswer checks and stores the value. The first error ends the loop.
// Parse moves the result out at the end, so each text needs a Parser of its own.
class Parser {
 public:
  AnswersFileResult Parse(std::string_view text) {
    // Drops a UTF-8 byte order mark, which would otherwise stick to the first name and make it
    // unknown.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    int number = 0;
    while (!text.empty() && result_.error.empty()) {
      const std::size_t end = text.find('\n');
      std::string_view line = text.substr(0, end);
      // Without a further line feed the rest is the last line and the text becomes empty, which
      // ends the loop. A line feed at the very end therefore starts no extra line.
      text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
      // Blank lines and comments are counted too, so the number in an error matches the file.
      ++number;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      ParseLine(Trimmed(line), number);
    }
    return std::move(result_);
  }

 private:
  void ParseLine(std::string_view line, int number) {
    if (line.empty() || line.front() == '#') return;
    // The first "=" divides the line, so a value may hold more of them: "dos-keys = a=b" has the
    // value "a=b".
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return Fail(number, "expected name = value");
    const std::string name = Lowered(Trimmed(line.substr(0, equals)));
    const std::string_view value = Trimmed(line.substr(equals + 1));
    if (name.empty()) return Fail(number, "expected name = value");
    static const char* const kNames[] = {"path",  "printers", "users",   "old-fonts",
                                         "drive", "confirm",  "dos-keys"};
    if (std::find_if(std::begin(kNames), std::end(kNames),
                     [&](const char* known) { return name == known; }) == std::end(kNames)) {
      return Fail(number, "unknown name " + Printable(name) +
                              " (the names: path, printers, users, old-fonts, drive, confirm, "
                              "dos-keys)");
    }
    if (auto [earlier, fresh] = lines_.emplace(name, number); !fresh) {
      result_.error = name + " on line " + std::to_string(earlier->second) + " and again on line " +
                      std::to_string(number);
      return;
    }
    if (value.empty()) return Fail(number, name + ": no value");
    SetAnswer(name, value, number);
  }

  // Expects a lowered name out of kNames and a value that is not empty, as ParseLine ensures. A
  // new name needs both an entry there and a branch here; with the entry alone its value would be
  // accepted and dropped.
  void SetAnswer(const std::string& name, std::string_view value, int number) {
    Answers& answers = result_.file.answers;
    const std::string keyword = Lowered(value);
    if (name == "path") {
      std::string why;
      answers.path = TypedText(value, why);
      if (!answers.path) Fail(number, "path: " + why);
    } else if (name == "printers") {
      SetPrinters(value, number);
    } else if (name == "users") {
      // The same check as for --users. The count is kept beside the answers, not in them.
      result_.file.users = UserCount(value);
      if (!result_.file.users) Fail(number, "users: expected a number from 1 to 255");
    } else if (name == "old-fonts") {
      if (keyword != "delete" && keyword != "keep")
        return Fail(number, "old-fonts: expected delete or keep");
      answers.delete_old_fonts = keyword == "delete";
    } else if (name == "drive") {
      if (value.size() != 1 || !std::isalpha(static_cast<unsigned char>(value[0])))
        return Fail(number, "drive: expected a drive letter");
      // Stored in the case it was written in.
      answers.drive = value[0];
    } else if (name == "dos-keys") {
      SetDosKeys(value, number);
    } else if (name == "confirm") {
      if (keyword != "yes" && keyword != "no") return Fail(number, "confirm: expected yes or no");
      answers.confirm = keyword == "yes";
    }
  }

  // Items are gathered in a local set, which reaches the answers only when each item named exactly
  // one type.
  void SetPrinters(std::string_view value, int number) {
    PrinterSet printers;
    while (true) {
      const std::size_t comma = value.find(',');
      const std::string_view item = Trimmed(value.substr(0, comma));
      // Catches "1,,2" and also a comma at the end, as in "1,", which leaves an empty last item.
      if (item.empty()) return Fail(number, "printers: an empty item");
      const std::vector<PrinterType> types = PrinterTypesNamed(item);
      if (types.empty()) {
        return Fail(number, "printers: " + Printable(item) +
                                " names no printer type (1 to 7, or see --list-printers)");
      }
      // "HP" alone fits the labels of types 3, 6 and 7; the message lists the candidates so that
      // the item can be made more exact.
      if (types.size() > 1) {
        std::string named;
        for (PrinterType type : types)
          named += (named.empty() ? "" : ", ") + std::to_string(type) + " " + ShownLabel(type);
        return Fail(number, "printers: " + Printable(item) + " names " +
                                std::to_string(types.size()) + " types: " + named);
      }
      printers.Add(types.front());
      if (comma == std::string_view::npos) break;
      value.remove_prefix(comma + 1);
    }
    result_.file.answers.printers = printers;
  }

  // Text typed as written; "<Name>" is one key named as in a key script, "<#N>" the raw byte N.
  void SetDosKeys(std::string_view value, int number) {
    // One entry for each key, holding that key's codes. "J<Return>" gives two entries, the byte of
    // J and then the codes of Return.
    std::vector<std::vector<std::uint8_t>> keys;
    while (!value.empty()) {
      const std::size_t open = value.find('<');
      std::string why;
      const std::optional<std::string> text = TypedText(value.substr(0, open), why);
      if (!text) return Fail(number, "dos-keys: " + why);
      for (char c : *text) keys.push_back({static_cast<std::uint8_t>(c)});
      if (open == std::string_view::npos) break;
      const std::size_t close = value.find('>', open);
      if (close == std::string_view::npos) return Fail(number, "dos-keys: a < without its >");
      const std::string_view name = value.substr(open, close - open + 1);
      // A raw byte loses its brackets, since a key script writes it bare: "<#60>" becomes "#60". A
      // named key such as "<Return>" keeps them.
      const std::string token(name.substr(1, 1) == "#" ? name.substr(1, name.size() - 2) : name);
      const KeyScriptResult parsed = ParseKeyScript(token);
      // A token that parses but is no key, or stands for more than one, is refused as well, so
      // each pair of brackets adds exactly one entry.
      if (!parsed.error.empty() || parsed.keys.size() != 1 ||
          parsed.keys.front().kind != ScriptKey::Kind::kKey) {
        return Fail(number, "dos-keys: " + Printable(name) +
                                " is no key (<Return>, <Esc>, <F1> ... as in a key script; "
                                "<#60> types <)");
      }
      keys.emplace_back(parsed.keys.front().codes.begin(), parsed.keys.front().codes.end());
      value.remove_prefix(close + 1);
    }
    result_.file.answers.dos_keys = std::move(keys);
  }

  // Keeps the first error. It returns nothing, so the methods above can report and leave in one
  // return statement.
  void Fail(int number, const std::string& why) {
    if (result_.error.empty()) result_.error = "line " + std::to_string(number) + ": " + why;
  }

  AnswersFileResult result_;
  std::map<std::string, int> lines_;  // the line of each name given
};

}  // namespace

std::vector<PrinterType> PrinterTypesNamed(std::string_view item) {
  if (AllDigits(item)) {
    // An item of digits is taken as a type number and not as a word: "24" names nothing, although
    // two labels contain it.
    if (item.size() == 1 && item[0] >= '1' && item[0] <= '7') return {item[0] - '0'};
    return {};
  }
  const std::vector<std::string> words = Words(item);
  std::vector<PrinterType> types;
  // Without this, text with no letters or digits, such as "-", would fit each label, because
  // std::all_of is true for an empty range.
  if (words.empty()) return types;
  for (PrinterType type : kListedPrinterTypes) {
    const std::vector<std::string> label = Words(Cp437ToUtf8(PrinterLabel(type)));
    // Each word must occur in the label as a whole word, in any order. "IBM" fits types 4 and 5,
    // "24 IBM" only type 5.
    const bool all = std::all_of(words.begin(), words.end(), [&](const std::string& word) {
      return std::find(label.begin(), label.end(), word) != label.end();
    });
    if (all) types.push_back(type);
  }
  return types;
}

AnswersFileResult ParseAnswers(std::string_view text) {
  return Parser().Parse(text);
}

Result<AnswersFile> LoadAnswers(const std::string& file) {
  const std::string name = InputFileName(file);
  const Result<std::string> text = ReadInputFile(file, kAnswersLimitMib);
  if (!text) return Failed("answers " + name + ": " + text.reason());
  AnswersFileResult parsed = ParseAnswers(*text);
  if (!parsed.error.empty()) return Failed("answers " + name + ", " + parsed.error);
  return std::move(parsed.file);
}

}  // namespace einricht

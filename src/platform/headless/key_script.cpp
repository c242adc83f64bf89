// Parsing the key script of headless runs.
#include "platform/headless/key_script.h"

#include <cctype>
#include <optional>

#include "platform/keys.h"
#include "platform/text/cp437.h"
#include "platform/text/printable.h"

namespace einricht {
namespace {

// Turns the text of a key script into ScriptKey entries, or into one error message and no keys.
// Parse cuts the script into lines, ParseLine cuts a line into quoted texts and blank-separated
// words, and ParseText and ParseWord turn those into key codes, which reach the result through
// AddKey. An <ahead> is held in the parser until the next key takes it, so the key may stand on a
// later line. The first Fail ends the parsing, because the loops over lines and tokens stop once
// the error is set.
struct NamedKey {
  std::string name;
  KeyCodes codes;
};

KeyCodes ExtendedCodes(std::uint8_t scan) {
  return {kExtendedKey, scan};
}

// The named keys; with Shift-, Ctrl- or Alt- before a function key or a cursor key (the BIOS's
// code for it, the plain key where it has none), Alt- before a letter or digit, and Shift-Tab.
const std::vector<NamedKey>& NamedKeys() {
  // Built on the first call and kept, since ParseWord searches the whole list for each named key
  // of the script.
  static const std::vector<NamedKey> keys = [] {
    std::vector<NamedKey> k = {
        {"Return", {kReturn}}, {"Esc", {kEscape}},  {"Backspace", {kBackspace}},
        {"Tab", {kTab}},       {"Space", {kSpace}}, {"Shift-Tab", ExtendedCodes(kScanShiftTab)},
    };
    // The letters count up from kCtrlA, so Ctrl-C becomes kCtrlA + 2.
    for (int i = 0; i < 26; ++i)
      k.push_back({std::string("Ctrl-") + static_cast<char>('A' + i),
                   {static_cast<std::uint8_t>(kCtrlA + i)}});
    for (char c : std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"))
      k.push_back({std::string("Alt-") + c, ExtendedCodes(AltScan(static_cast<std::uint8_t>(c)))});
    const std::pair<const char*, std::uint8_t> modifiable[] = {
        {"F1", kScanF1},      {"F2", kScanF2},      {"F3", kScanF3},       {"F4", kScanF4},
        {"F5", kScanF5},      {"F6", kScanF6},      {"F7", kScanF7},       {"F8", kScanF8},
        {"F9", kScanF9},      {"F10", kScanF10},    {"F11", kScanF11},     {"F12", kScanF12},
        {"Up", kScanUp},      {"Down", kScanDown},  {"Left", kScanLeft},   {"Right", kScanRight},
        {"Home", kScanHome},  {"End", kScanEnd},    {"PgUp", kScanPageUp}, {"PgDn", kScanPageDown},
        {"Ins", kScanInsert}, {"Del", kScanDelete},
    };
    const std::pair<const char*, unsigned> modifiers[] = {
        {"", 0}, {"Shift-", kShift}, {"Ctrl-", kCtrl}, {"Alt-", kAlt}};
    // The empty prefix gives the plain names, so the 22 keys become 88 entries, from F1 to
    // Alt-Del.
    for (auto [prefix, modifier] : modifiers) {
      for (auto [name, scan] : modifiable)
        k.push_back({std::string(prefix) + name, ExtendedCodes(ModifiedScan(scan, modifier))});
    }
    return k;
  }();
  return keys;
}

// Ignores case, so <esc> finds Esc. The casts matter because std::tolower is undefined for a
// negative char.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// The carriage return counts as a blank, so scripts with CRLF line ends parse like the others. The
// newline is missing here because Parse has already cut the lines there.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

// One UTF-8 character at text[i]; advances i. nullopt for a malformed sequence.
std::optional<char32_t> NextCharacter(std::string_view text, std::size_t& i) {
  unsigned char lead = static_cast<unsigned char>(text[i]);
  // The high bits of the lead byte give the length; 0 marks a byte that cannot start a character,
  // such as a continuation byte.
  int length = lead < 0x80             ? 1
               : (lead & 0xE0) == 0xC0 ? 2
               : (lead & 0xF0) == 0xE0 ? 3
               : (lead & 0xF8) == 0xF0 ? 4
                                       : 0;
  // Checked before the following bytes are read, so a sequence cut off by the end of the line is
  // malformed. On failure i stays where it was.
  if (length == 0 || i + length > text.size()) return std::nullopt;
  // The mask keeps the lead byte's payload. For C3 A9 the length is 2 and the mask 0x1F, which
  // leaves 3; the loop then makes (3 << 6) | 0x29, which is 0xE9.
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (int k = 1; k < length; ++k) {
    unsigned char next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (next & 0x3F);
  }
  i += length;
  return c;
}

class Parser {
 public:
  KeyScriptResult Parse(std::string_view script) {
    int line_number = 0;
    std::size_t start = 0;
    // With <= an empty script, or the rest after a final newline, is still parsed as one empty
    // line. After the last line start is size + 1, which ends the loop.
    while (start <= script.size() && result_.error.empty()) {
      std::size_t end = script.find('\n', start);
      if (end == std::string_view::npos) end = script.size();
      ++line_number;
      ParseLine(script.substr(start, end - start), line_number);
      start = end + 1;
    }
    // Only the end of the script shows that no key follows, so the message names the line
    // remembered for the <ahead>.
    if (result_.error.empty() && ahead_pending_) {
      Fail(ahead_line_, "<ahead>", "no key follows it");
    }
    // A script with an error yields no keys at all, not even those before the error.
    if (!result_.error.empty()) result_.keys.clear();
    return std::move(result_);
  }

 private:
  void ParseLine(std::string_view line, int number) {
    std::size_t i = 0;
    while (i < line.size() && IsBlank(line[i])) ++i;
    // Only a line whose first character after blanks is ';' is a comment. Inside quotes a ';' is
    // text, and at the start of a later word ParseWord rejects it.
    if (i < line.size() && line[i] == ';') return;
    while (i < line.size() && result_.error.empty()) {
      if (IsBlank(line[i])) {
        ++i;
        continue;
      }
      std::size_t begin = i;
      if (line[i] == '"') {
        if (!ParseText(line, i, number)) return;
      } else {
        while (i < line.size() && !IsBlank(line[i])) ++i;
        // A word runs to the next blank, so <Esc><Tab> without a blank between is one token and
        // fails as an unknown key name.
        ParseWord(line.substr(begin, i - begin), number);
      }
    }
  }

  // A quoted text starting at line[i]; leaves i after the closing quote.
  bool ParseText(std::string_view line, std::size_t& i, int number) {
    std::size_t begin = i++;
    std::vector<std::uint8_t> bytes;
    while (true) {
      if (i >= line.size()) {
        Fail(number, line.substr(begin), "the text has no closing quote");
        return false;
      }
      if (line[i] == '"') break;
      if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
        bytes.push_back(static_cast<std::uint8_t>(line[i + 1]));
        i += 2;
        continue;
      }
      // NextCharacter moves i past the character; its start is kept so that the message can show
      // it.
      std::size_t at = i;
      std::optional<char32_t> c = NextCharacter(line, i);
      if (!c) {
        Fail(number, line.substr(begin), "the text is not valid UTF-8");
        return false;
      }
      std::optional<std::uint8_t> byte = UnicodeToCp437(*c);
      if (!byte) {
        Fail(number, line.substr(begin),
             "code page 437 has no character " + Printable(line.substr(at, i - at)));
        return false;
      }
      bytes.push_back(*byte);
    }
    ++i;
    std::string_view token = line.substr(begin, i - begin);
    // Refuses "a"<Esc>; the message shows everything up to the next blank.
    if (i < line.size() && !IsBlank(line[i])) {
      std::size_t end = i;
      while (end < line.size() && !IsBlank(line[end])) ++end;
      Fail(number, line.substr(begin, end - begin), "a blank must follow the closing quote");
      return false;
    }
    // An empty text is otherwise accepted and adds no key, but here the <ahead> would pass to some
    // later key.
    if (bytes.empty() && ahead_pending_) {
      Fail(number, token, "<ahead> must be followed by a key, not an empty text");
      return false;
    }
    // Each byte is a key of its own, and only the first takes a pending <ahead>: after <ahead>,
    // "ab" gives a typed-ahead a and an ordinary b.
    for (std::uint8_t b : bytes) AddKey({b});
    return true;
  }

  void ParseWord(std::string_view token, int number) {
    if (token.front() == '#') {
      std::string_view digits = token.substr(1);
      int value = 0;
      // At most three digits keep the value within 999, so it cannot overflow before the check
      // against 255.
      bool valid = !digits.empty() && digits.size() <= 3;
      for (char c : digits) {
        if (!std::isdigit(static_cast<unsigned char>(c))) valid = false;
        if (valid) value = value * 10 + (c - '0');
      }
      if (!valid || value > 255) {
        Fail(number, token, "a raw byte is # followed by a number from 0 to 255");
        return;
      }
      AddKey({static_cast<std::uint8_t>(value)});
      return;
    }
    if (token.size() >= 2 && token.front() == '<' && token.back() == '>') {
      std::string_view name = token.substr(1, token.size() - 2);
      if (SameName(name, "ahead")) {
        if (ahead_pending_) {
          Fail(number, token, "<ahead> must be followed by a key");
          return;
        }
        ahead_pending_ = true;
        ahead_line_ = number;
        return;
      }
      if (SameName(name, "screen")) {
        // A <screen> is no key and cannot use up the <ahead>, so it may not stand between the
        // <ahead> and its key.
        if (ahead_pending_) {
          Fail(number, token, "<ahead> must be followed by a key");
          return;
        }
        ScriptKey mark;
        mark.kind = ScriptKey::Kind::kScreen;
        result_.keys.push_back(std::move(mark));
        return;
      }
      for (const NamedKey& key : NamedKeys()) {
        if (SameName(name, key.name)) {
          AddKey(key.codes);
          return;
        }
      }
      Fail(number, token, "unknown key name");
      return;
    }
    if (token.front() == ';') {
      Fail(number, token, "a comment must stand on a line of its own");
      return;
    }
    Fail(number, token, "expected \"text\", <Key> or #N");
  }

  // The one place that uses up a pending <ahead>; every key must come through here, or the mark
  // would stick to the wrong one.
  void AddKey(KeyCodes codes) {
    ScriptKey key;
    key.codes = codes;
    key.ahead = ahead_pending_;
    ahead_pending_ = false;
    result_.keys.push_back(std::move(key));
  }

  void Fail(int line, std::string_view token, const std::string& why) {
    if (!result_.error.empty()) return;
    result_.error = "line " + std::to_string(line) + ": " + Printable(token) + ": " + why;
  }

  KeyScriptResult result_;
  bool ahead_pending_ = false;
  int ahead_line_ = 0;
};

}  // namespace

KeyScriptResult ParseKeyScript(std::string_view script) {
  // A fresh parser for each script, since Parse moves its result out and leaves the parser spent.
  return Parser().Parse(script);
}

}  // namespace einricht

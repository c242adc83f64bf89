// The rule of one DOS path component: its characters, its upper case, its cut, a path's key.
#include "platform/text/dos_name_rules.h"

#include <array>
#include <cstring>
#include <utility>

namespace einricht {
namespace {

constexpr std::size_t kNameField = 8;
constexpr std::size_t kExtensionField = 3;

// The lower-case letters of the page that have an upper-case partner in it.
constexpr std::array<std::pair<std::uint8_t, std::uint8_t>, 8> kUpperPairs = {{
    {129, 154},  // ü Ü
    {130, 144},  // é É
    {132, 142},  // ä Ä
    {134, 143},  // å Å
    {135, 128},  // ç Ç
    {145, 146},  // æ Æ
    {148, 153},  // ö Ö
    {164, 165},  // ñ Ñ
}};

bool IsNameCharacter(std::uint8_t c) {
  // Bytes of the page's upper half are accepted without a closer look, accented letters and line
  // characters alike.
  if (c >= 128) return true;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  // strchr also finds the string's closing NUL, so without the first test a zero byte would pass
  // as a name character.
  return c != 0 && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

// An empty part passes; the callers decide whether a name or an extension may be empty.
bool IsPartValid(std::string_view part, bool wildcards) {
  for (char ch : part) {
    auto c = static_cast<std::uint8_t>(ch);
    if (IsNameCharacter(c)) continue;
    if (wildcards && (c == '?' || c == '*')) continue;
    return false;
  }
  return true;
}

}  // namespace

bool IsEightThreeName(std::string_view name) {
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  if (base.empty() || base.size() > kNameField) return false;
  // This return must come before the next line: npos + 1 is 0, which would take the whole name for
  // its extension.
  if (dot == std::string_view::npos) return IsPartValid(base, false);
  const std::string_view extension = name.substr(dot + 1);
  return !extension.empty() && extension.size() <= kExtensionField &&
         extension.find('.') == std::string_view::npos && IsPartValid(base, false) &&
         IsPartValid(extension, false);
}

std::uint8_t DosUpper(std::uint8_t character) {
  if (character >= 'a' && character <= 'z') return static_cast<std::uint8_t>(character - 32);
  if (character < 128) return character;
  // A letter without a partner in the page, such as á (160), comes back unchanged, while ü (129)
  // becomes Ü (154).
  for (auto [lower, upper] : kUpperPairs) {
    if (character == lower) return upper;
  }
  return character;
}

std::string DosUpper(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) c = static_cast<char>(DosUpper(static_cast<std::uint8_t>(c)));
  return upper;
}

std::optional<std::string> CutComponent(std::string_view component, bool wildcards) {
  std::size_t dot = component.find('.');
  std::string_view base = component.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? "" : component.substr(dot + 1);
  // Tested before the cut, so a second dot is refused even where the cut would have removed it, as
  // in "A.TEXT.B".
  if (base.empty() || extension.find('.') != std::string_view::npos) return std::nullopt;
  base = base.substr(0, kNameField);
  extension = extension.substr(0, kExtensionField);
  // Tested after the cut, so a refused character counts only if it survives: "LONGNAME+.TXT" gives
  // "LONGNAME.TXT", but "A+.TXT" gives nullopt.
  if (!IsPartValid(base, wildcards) || !IsPartValid(extension, wildcards)) return std::nullopt;
  std::string cut(base);
  if (!extension.empty()) {
    cut += '.';
    cut += extension;
  }
  return cut;
}

std::string DosPathKey(std::string_view path) {
  std::string key;
  // With `<=` a path ending in a backslash gets a last, empty component, so the key keeps that
  // backslash.
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view component = path.substr(start, end - start);
    if (start > 0) key += '\\';
    // A drive such as "c:" is no valid component because of its colon and is kept whole:
    // "c:\longname1.text" gives "C:\LONGNAME.TEX". A ".." stays in the key unresolved.
    key += DosUpper(CutComponent(component, false).value_or(std::string(component)));
    start = end + 1;
  }
  return key;
}

}  // namespace einricht

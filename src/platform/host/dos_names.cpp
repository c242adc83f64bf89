// DOS file names: the characters of an 8.3 name, upper case, cutting and wildcard matching.
#include "platform/host/dos_names.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/cp437.h"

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
  if (c >= 128) return true;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return c != 0 && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

bool IsPartValid(std::string_view part, bool wildcards) {
  for (char ch : part) {
    auto c = static_cast<std::uint8_t>(ch);
    if (IsNameCharacter(c)) continue;
    if (wildcards && (c == '?' || c == '*')) continue;
    return false;
  }
  return true;
}

// The 11 characters of the padded name and extension fields.
std::string Fields(std::string_view name) {
  std::string fields(kNameField + kExtensionField, ' ');
  if (name == "." || name == "..") {
    fields.replace(0, name.size(), name);
    return fields;
  }
  std::size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? "" : name.substr(dot + 1);
  fields.replace(0, std::min(base.size(), kNameField), base.substr(0, kNameField));
  fields.replace(kNameField, std::min(extension.size(), kExtensionField),
                 extension.substr(0, kExtensionField));
  return fields;
}

// A star turns the rest of its field into question marks.
void ExpandStars(std::string& fields) {
  for (auto [begin, end] : {std::pair{std::size_t{0}, kNameField},
                            std::pair{kNameField, kNameField + kExtensionField}}) {
    for (std::size_t i = begin; i < end; ++i) {
      if (fields[i] == '*') {
        for (std::size_t j = i; j < end; ++j) fields[j] = '?';
        break;
      }
    }
  }
}

}  // namespace

std::uint8_t DosUpper(std::uint8_t character) {
  if (character >= 'a' && character <= 'z') return static_cast<std::uint8_t>(character - 32);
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
  if (base.empty() || extension.find('.') != std::string_view::npos) return std::nullopt;
  base = base.substr(0, kNameField);
  extension = extension.substr(0, kExtensionField);
  if (!IsPartValid(base, wildcards) || !IsPartValid(extension, wildcards)) return std::nullopt;
  std::string cut(base);
  if (!extension.empty()) {
    cut += '.';
    cut += extension;
  }
  return cut;
}

std::optional<std::string> DosNameOfHostName(std::string_view host_name) {
  if (host_name.size() > 3 * (kNameField + 1 + kExtensionField)) return std::nullopt;
  std::string cp437(host_name);
  bool ascii = std::all_of(host_name.begin(), host_name.end(),
                           [](char c) { return static_cast<std::uint8_t>(c) < 0x80; });
  if (!ascii) {
    cp437 = Utf8ToCp437(host_name);
    // Characters the page lacks come back as '?', which no name may hold; a round trip also
    // refuses malformed UTF-8.
    if (Cp437ToUtf8(cp437) != host_name) return std::nullopt;
  }
  std::optional<std::string> cut = CutComponent(cp437, false);
  if (!cut || *cut != cp437) return std::nullopt;
  return DosUpper(cp437);
}

bool MatchesPattern(std::string_view name, std::string_view pattern) {
  std::string name_fields = Fields(DosUpper(name));
  std::string pattern_fields = Fields(DosUpper(pattern));
  ExpandStars(pattern_fields);
  for (std::size_t i = 0; i < name_fields.size(); ++i) {
    if (pattern_fields[i] != '?' && pattern_fields[i] != name_fields[i]) return false;
  }
  return true;
}

}  // namespace einricht

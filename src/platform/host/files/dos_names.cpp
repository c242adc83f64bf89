// DOS file names on the host: the names DOS sees, and wildcard matching.
#include "platform/host/files/dos_names.h"

#include <algorithm>

#include "platform/text/cp437.h"

namespace einricht {
namespace {

constexpr std::size_t kNameField = 8;
constexpr std::size_t kExtensionField = 3;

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
  if (!IsEightThreeName(cp437)) return std::nullopt;
  for (char& c : cp437) c = static_cast<char>(DosUpper(static_cast<std::uint8_t>(c)));
  return cp437;
}

std::string HostNameOfNewDosName(std::string_view dos_name) {
  return Cp437ToUtf8(dos_name);
}

bool MatchesPattern(std::string_view name, std::string_view pattern) {
  if (pattern == "*.*") return true;  // every field all wildcards
  std::string name_fields = Fields(DosUpper(name));
  std::string pattern_fields = Fields(DosUpper(pattern));
  ExpandStars(pattern_fields);
  for (std::size_t i = 0; i < name_fields.size(); ++i) {
    if (pattern_fields[i] != '?' && pattern_fields[i] != name_fields[i]) return false;
  }
  return true;
}

}  // namespace einricht

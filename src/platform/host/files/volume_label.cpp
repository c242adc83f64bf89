// Volume labels in the form DOS searches answer them, and the rule of a search that finds one.
#include "platform/host/files/volume_label.h"

#include "platform/host/files/dos_names.h"
#include "platform/text/cp437.h"
#include "platform/text/dos_name_rules.h"

namespace einricht {
namespace {

constexpr std::size_t kNameField = 8;
constexpr std::size_t kLabelLength = 11;
constexpr std::string_view kRefused = "*?/\\|.,;:+=[]<>\"";

std::string TrimmedRight(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

std::optional<std::string> VolumeLabelOfText(std::string_view utf8) {
  const std::string cp437 = Utf8ToCp437(utf8);
  // A character the page lacks would come back as '?', which a label may not hold anyway.
  if (Cp437ToUtf8(cp437) != utf8) return std::nullopt;
  const std::string label = TrimmedRight(cp437);
  if (label.empty() || label.size() > kLabelLength || label.front() == ' ') return std::nullopt;
  for (char c : label) {
    if (static_cast<std::uint8_t>(c) < 0x20 || c == 0x7F) return std::nullopt;
    if (kRefused.find(c) != std::string_view::npos) return std::nullopt;
  }
  std::string fields = DosUpper(label);
  fields.resize(kLabelLength, ' ');
  return VolumeLabelOfFields(fields);
}

std::string VolumeLabelOfFields(std::string_view fields) {
  const std::string name = TrimmedRight(fields.substr(0, kNameField));
  const std::string extension = TrimmedRight(fields.substr(kNameField, kLabelLength - kNameField));
  return extension.empty() ? name : name + "." + extension;
}

std::optional<DirectoryEntry> LabelEntryFound(std::string_view label, bool in_root,
                                              std::string_view pattern,
                                              std::uint8_t attribute_mask) {
  if (label.empty() || !in_root || !(attribute_mask & kVolumeLabel)) return std::nullopt;
  if (!MatchesPattern(label, pattern)) return std::nullopt;
  return DirectoryEntry{std::string(label), kVolumeLabel, 0};
}

}  // namespace einricht

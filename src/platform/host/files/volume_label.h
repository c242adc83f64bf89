// Volume labels: the name a diskette is known by, an entry of its root directory with attribute
// 8 that only a search whose mask holds that bit finds. An image holds its own; a directory
// drive gets one from the host options.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos.h"

namespace einricht {

// A label as the host options give it (UTF-8, at most 11 characters of code page 437 that a
// label may hold, blanks among them) in the form a search answers: upper case, a dot after the
// eighth character. nullopt when it is none.
std::optional<std::string> VolumeLabelOfText(std::string_view utf8);
// The label of a directory entry's 11 bytes of name and extension, in that form.
std::string VolumeLabelOfFields(std::string_view fields);
// The entry a search finds for the drive's label: a search of the root whose mask holds the
// label bit and whose pattern matches.
std::optional<DirectoryEntry> LabelEntryFound(std::string_view label, bool in_root,
                                              std::string_view pattern,
                                              std::uint8_t attribute_mask);

}  // namespace einricht

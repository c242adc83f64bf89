// DOS file names in code page 437: the characters an 8.3 name may hold, upper case as DOS folds
// it, the cut of an over-long path component, and wildcard matching over the padded fields.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace einricht {

std::uint8_t DosUpper(std::uint8_t character);
std::string DosUpper(std::string_view name);

// A path component cut as DOS cuts it: the name before the dot to 8 characters, the extension
// after it to 3 ("LONGNAME1.TEXT" is "LONGNAME.TEX"; "A." is "A"). nullopt when the component
// cannot name an entry: empty name, a second dot, a character DOS refuses, or a wildcard where
// `wildcards` is false. "." and ".." are not components (resolved by the path).
std::optional<std::string> CutComponent(std::string_view component, bool wildcards);

// The DOS name of a host name (UTF-8): upper case, when the host name is exactly a valid 8.3
// name in code page 437; nullopt for every other host name (DOS never sees it).
std::optional<std::string> DosNameOfHostName(std::string_view host_name);

// DOS wildcard matching: name and extension as padded 8- and 3-character fields, `?` matches
// one character or the padding, `*` fills the rest of its field. Case-insensitive. `name` may
// be "." or "..".
bool MatchesPattern(std::string_view name, std::string_view pattern);

}  // namespace einricht

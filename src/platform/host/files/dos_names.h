// DOS file names on the host: the host names DOS sees, and wildcard matching over the padded
// fields (the rule of a single name is in platform/text/dos_name_rules.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/text/dos_name_rules.h"

namespace einricht {

// The DOS name of a host name (UTF-8): upper case, when the host name is exactly a valid 8.3
// name in code page 437; nullopt for every other host name (DOS never sees it).
std::optional<std::string> DosNameOfHostName(std::string_view host_name);

// The host name given to a new entry that DOS names `dos_name` (code page 437): its UTF-8.
std::string HostNameOfNewDosName(std::string_view dos_name);

// DOS wildcard matching: name and extension as padded 8- and 3-character fields, `?` matches
// one character or the padding, `*` fills the rest of its field. Case-insensitive. `name` may
// be "." or "..".
bool MatchesPattern(std::string_view name, std::string_view pattern);

}  // namespace einricht

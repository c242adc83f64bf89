// The name view of a directory drive (the DOS engine's, see einricht-dos-view): the DOS names a
// host directory shows and the host name a DOS name reaches, by the setup's own mapping.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host_directory.h"

namespace einricht {

// Each DOS name of the directory open as `directory`, with the host name standing for it (of
// names folding to one DOS name the first, in the setup's order, that is a file or a directory,
// links followed), in DOS name order. 0 or an errno.
int ViewDirectory(int directory, std::vector<HostName>& shown);

// The host name that `dos_name` (code page 437, one component as a DOS program gives it) reaches
// in the directory open as `directory`: the entry the setup finds under it, else the name the
// setup gives a new entry of that name.
std::string ViewHostName(int directory, std::string_view dos_name);

}  // namespace einricht

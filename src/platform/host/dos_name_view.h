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

// The engine's own name parser (DOSBox 0.74) takes no byte above 7Fh in a path but a few, so
// no program can name Ü or ä there. The paths the engine is given itself (each drive's current
// directory, the program to run) are spelled with kEngineStandIn for every byte it refuses,
// and the view finds the entry so spelled: a program runs in C:\MÜLLER, as C:\M<FFh>LLER.
inline constexpr char kEngineStandIn = '\xFF';
bool EngineRefuses(char character);
std::string EngineSpelling(std::string_view dos_path);

// The host name that `dos_name` (code page 437, one component as a DOS program gives it) reaches
// in the directory open as `directory`: the entry the setup finds under it, else the name the
// setup gives a new entry of that name. A stand-in matches any byte the engine refuses.
std::string ViewHostName(int directory, std::string_view dos_name);

}  // namespace einricht

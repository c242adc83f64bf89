// The name view of a directory drive (the DOS engine's, see einricht-dos-view): the DOS names a
// host directory shows and the host name a DOS name reaches, by the setup's own mapping.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/files/host_errors.h"
#include "platform/host/files/listing.h"

namespace einricht {

// Each DOS name of the directory open as `directory`, as the view lists it (ListedName), with the
// host name standing for it (of names folding to one DOS name the first, in the setup's order,
// that is a file or a directory, links followed), in DOS name order.
HostError ViewDirectory(int directory, std::vector<HostName>& shown);

// The engine's own name parser (DOSBox 0.74) takes no byte above 7Fh in a path but A0h, BDh,
// E5h, F6h and FFh, so no program could name Ü or ä there. The four beside á (╜ σ ÷ and the
// no-break space, the least likely in names) stand in, one to one, for the letters German names
// hold: the resident agent trades them in every path a DOS program gives and back in every name
// DOS hands it, the view lists and resolves names so spelled, and the engine's own paths are
// spelled so. Host names really holding a traded byte are not shown. Every other byte the engine
// refuses is kEngineWildcard in the engine's own paths: where no entry has ß there, it matches
// any of them in a lookup that changes nothing. DOS programs cannot name those.
struct StandIn {
  char letter;    // upper case
  char stand_in;  // taken by the engine
};
inline constexpr StandIn kStandIns[] = {
    {'\x8E', '\xBD'},  // Ä
    {'\x99', '\xE5'},  // Ö
    {'\x9A', '\xF6'},  // Ü
    {'\xE1', '\xFF'},  // ß
};
inline constexpr char kEngineWildcard = '\xFF';
bool EngineRefuses(char character);

// What the agent turns a byte of a path into: the stand-in of its upper case when that letter
// has one, else the byte itself. And what it turns a byte of a name DOS hands back into.
char AgentSpelling(char character);
char AgentReading(char character);

// A DOS path (code page 437) as the engine is given it: stand-ins, else the wildcard.
std::string EngineSpelling(std::string_view dos_path);

// The name the view lists for the DOS name `dos_name`: spelled with stand-ins; nullopt when it
// holds a traded byte itself.
std::optional<std::string> ListedName(std::string_view dos_name);

// The host name that `dos_name` (code page 437, one component as a DOS program gives it) reaches
// in the directory open as `directory`: the entry the setup finds under it, else the name the
// setup gives a new entry of that name. Stand-ins are their letters; the wildcard, when no entry
// has ß there and nothing is to change, matches any byte the engine refuses.
// `changing`: the entry is to be made, changed or removed (no wildcard).
std::string ViewHostName(int directory, std::string_view dos_name, bool changing = false);

}  // namespace einricht

// The name view's translation: the setup's host directory reading, one name at a time.
#include "platform/host/engine/name_view.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/host/files/dos_names.h"
#include "platform/text/cp437.h"
#include "platform/text/dos_name_rules.h"

namespace einricht {
namespace {

bool SeenByDos(int directory, const std::string& host_name) {
  struct stat status;
  if (::fstatat(directory, host_name.c_str(), &status, 0) != 0) return false;
  return S_ISREG(status.st_mode) || S_ISDIR(status.st_mode);
}

// Whether `dos_name` (upper case) is `wanted`, as `spelled` with the wildcard for any byte the
// engine refuses.
bool SpelledWithWildcards(std::string_view dos_name, std::string_view wanted,
                          std::string_view spelled) {
  if (dos_name.size() != wanted.size() || spelled.size() != wanted.size()) return false;
  for (std::size_t i = 0; i < dos_name.size(); ++i) {
    const bool stood_in = spelled[i] == kEngineWildcard && EngineRefuses(dos_name[i]);
    if (!stood_in && dos_name[i] != wanted[i]) return false;
  }
  return true;
}

}  // namespace

bool EngineRefuses(char character) {
  const auto byte = static_cast<std::uint8_t>(character);
  if (byte < 0x80) return false;
  for (std::uint8_t taken : {0xA0, 0xBD, 0xE5, 0xF6, 0xFF}) {
    if (byte == taken) return false;
  }
  return true;
}

char AgentSpelling(char character) {
  const char upper = static_cast<char>(DosUpper(static_cast<std::uint8_t>(character)));
  for (const StandIn& pair : kStandIns) {
    if (upper == pair.letter) return pair.stand_in;
  }
  return character;
}

char AgentReading(char character) {
  for (const StandIn& pair : kStandIns) {
    if (character == pair.stand_in) return pair.letter;
  }
  return character;
}

std::string EngineSpelling(std::string_view dos_path) {
  std::string spelled(dos_path);
  for (char& c : spelled) {
    c = AgentSpelling(c);
    if (EngineRefuses(c)) c = kEngineWildcard;
  }
  return spelled;
}

std::optional<std::string> ListedName(std::string_view dos_name) {
  std::string listed(dos_name);
  for (char& c : listed) {
    if (AgentReading(c) != c) return std::nullopt;  // a stand-in itself
    c = AgentSpelling(c);
  }
  return listed;
}

HostError ViewDirectory(int directory, std::vector<HostName>& shown) {
  shown.clear();
  std::vector<HostName> names;
  if (HostError error = ReadHostNamesOrError(directory, names)) return error;
  std::string last;  // the DOS name of the entry shown last
  for (HostName& name : names) {
    if (!shown.empty() && last == name.dos_name) continue;
    std::optional<std::string> listed = ListedName(name.dos_name);
    if (!listed || !SeenByDos(directory, name.host_name)) continue;
    last = std::move(name.dos_name);
    shown.push_back({std::move(*listed), std::move(name.host_name)});
  }
  return {};
}

std::string ViewHostName(int directory, std::string_view dos_name, bool changing) {
  std::string read(dos_name);
  for (char& c : read) c = AgentReading(c);
  const std::optional<std::string> cut = CutComponent(read, false);
  if (!cut) return Cp437ToUtf8(read);
  const std::string wanted = DosUpper(*cut);
  const std::string spelled = DosUpper(CutComponent(dos_name, false).value_or(""));
  // The name spelled as DOS spells it sorts first of those folding to it (as the setup's
  // lookup knows), so only another spelling needs the directory read.
  const std::string exact = HostNameOfNewDosName(wanted);
  if (DosNameOfHostName(exact) == wanted && SeenByDos(directory, exact)) return exact;
  std::vector<HostName> names;
  if (ReadHostNames(directory, names) == 0) {
    auto [first, last] = std::equal_range(
        names.begin(), names.end(), HostName{wanted, {}},
        [](const HostName& a, const HostName& b) { return a.dos_name < b.dos_name; });
    for (auto it = first; it != last; ++it) {
      if (SeenByDos(directory, it->host_name)) return it->host_name;
    }
    if (!changing && spelled.find(kEngineWildcard) != std::string::npos) {
      for (const HostName& name : names) {
        if (SpelledWithWildcards(name.dos_name, wanted, spelled) &&
            SeenByDos(directory, name.host_name))
          return name.host_name;
      }
    }
  }
  return HostNameOfNewDosName(*cut);
}

}  // namespace einricht

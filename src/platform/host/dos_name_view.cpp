// The name view's translation: the setup's host directory reading, one name at a time.
#include "platform/host/dos_name_view.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/cp437.h"
#include "platform/dos_name_rules.h"
#include "platform/host/dos_names.h"

namespace einricht {
namespace {

bool SeenByDos(int directory, const std::string& host_name) {
  struct stat status;
  if (::fstatat(directory, host_name.c_str(), &status, 0) != 0) return false;
  return S_ISREG(status.st_mode) || S_ISDIR(status.st_mode);
}

// Whether `dos_name` (upper case) is `spelled` with stand-ins for what the engine refuses.
bool SpelledWithStandIns(std::string_view dos_name, std::string_view spelled) {
  if (dos_name.size() != spelled.size()) return false;
  for (std::size_t i = 0; i < dos_name.size(); ++i) {
    const bool stood_in = spelled[i] == kEngineStandIn && EngineRefuses(dos_name[i]);
    if (!stood_in && dos_name[i] != spelled[i]) return false;
  }
  return true;
}

}  // namespace

bool EngineRefuses(char character) {
  const auto byte = static_cast<std::uint8_t>(character);
  if (byte < 0x80) return false;
  for (std::uint8_t taken : {0x9D, 0xA0, 0xBD, 0xE5, 0xF6, 0xFF}) {
    if (byte == taken) return false;
  }
  return true;
}

std::string EngineSpelling(std::string_view dos_path) {
  std::string spelled(dos_path);
  for (char& c : spelled) {
    if (EngineRefuses(c)) c = kEngineStandIn;
  }
  return spelled;
}

int ViewDirectory(int directory, std::vector<HostName>& shown) {
  shown.clear();
  std::vector<HostName> names;
  // A DOS result code says no more here than that the reading failed.
  if (ReadHostNames(directory, names) != 0) return EIO;
  for (HostName& name : names) {
    if (!shown.empty() && shown.back().dos_name == name.dos_name) continue;
    if (SeenByDos(directory, name.host_name)) shown.push_back(std::move(name));
  }
  return 0;
}

std::string ViewHostName(int directory, std::string_view dos_name) {
  const std::optional<std::string> cut = CutComponent(dos_name, false);
  if (!cut) return Cp437ToUtf8(dos_name);
  const std::string wanted = DosUpper(*cut);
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
    if (wanted.find(kEngineStandIn) != std::string::npos) {
      for (const HostName& name : names) {
        if (SpelledWithStandIns(name.dos_name, wanted) && SeenByDos(directory, name.host_name))
          return name.host_name;
      }
    }
  }
  return HostNameOfNewDosName(*cut);
}

}  // namespace einricht

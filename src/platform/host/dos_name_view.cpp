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

}  // namespace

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
  }
  return HostNameOfNewDosName(*cut);
}

}  // namespace einricht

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

// More directories kept than this and the view starts afresh: memory stays bounded.
constexpr std::size_t kMostKeptDirectories = 256;

std::int64_t Nanoseconds(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

bool SeenByDos(int directory, const std::string& host_name) {
  struct stat status;
  if (::fstatat(directory, host_name.c_str(), &status, 0) != 0) return false;
  return S_ISREG(status.st_mode) || S_ISDIR(status.st_mode);
}

// The traded DOS name of the component `given` as a DOS program gives it (traded, any case, not
// yet cut): upper case, cut to 8.3 as DOS cuts it; nullopt for no name ("." and "..", or what
// holds a wildcard).
std::optional<std::string> TradedName(std::string_view given) {
  if (given == "." || given == ".." || given.find_first_of("?*") != std::string_view::npos)
    return std::nullopt;
  std::string read(given);
  for (char& c : read) c = AgentReading(c);
  const std::optional<std::string> cut = CutComponent(read, false);
  if (!cut) return std::nullopt;
  return ListedName(DosUpper(*cut));
}

std::string UpperAscii(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) c = AsciiUpper(c);
  return upper;
}

bool NeedsASpelling(std::string_view name) {
  return std::any_of(name.begin(), name.end(), NeedsSpelling);
}

// `name` with each byte that NeedsSpelling as kSpellingMark.
std::string Marked(std::string_view name) {
  std::string marked(name);
  for (char& c : marked) {
    if (NeedsSpelling(c)) c = kSpellingMark;
  }
  return marked;
}

// Each component of `path` (separated by backslashes or slashes, after a drive) put through
// `translate`.
template <typename Translate>
std::string EachComponent(std::string_view path, Translate translate) {
  std::string out;
  std::size_t at = 0;
  if (path.size() >= 2 && path[1] == ':') {
    out.append(path.substr(0, 2));
    at = 2;
  }
  while (at <= path.size()) {
    std::size_t end = path.find_first_of("\\/", at);
    if (end == std::string_view::npos) end = path.size();
    out += translate(path.substr(at, end - at));
    if (end < path.size()) out += path[end];
    at = end + 1;
  }
  return out;
}

}  // namespace

bool NeedsSpelling(char character) {
  return character == kSpellingMark || EngineRefuses(character);
}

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
  for (char& c : spelled) c = AgentSpelling(c);
  return spelled;
}

EngineSpellings::EngineSpellings() {
  name_of_[kQuestionFile] = {};  // taken: no name gets it
}

std::string EngineSpellings::SpellingOf(const std::string& traded) {
  if (!NeedsASpelling(traded)) return traded;
  std::lock_guard<std::mutex> lock(mutex_);
  if (auto known = spelling_of_.find(traded); known != spelling_of_.end()) return known->second;
  const std::string marked = Marked(traded);
  const std::size_t dot = marked.find('.');
  const std::string base = marked.substr(0, dot);
  const std::string extension = dot == std::string::npos ? "" : marked.substr(dot);
  // A name holding á alone is its own spelling; one holding a letter the engine refuses always
  // has a number, so what a program gives with á is taken for á wherever it can be.
  const bool refused = std::any_of(traded.begin(), traded.end(), EngineRefuses);
  std::string spelling = marked;
  if (refused || name_of_.count(spelling) != 0) {
    unsigned number = 0;
    do {
      const std::string closing = kSpellingMark + std::to_string(++number);
      spelling = base.substr(0, 8 - std::min<std::size_t>(closing.size(), 8)) + closing + extension;
    } while (name_of_.count(spelling) != 0);
  }
  spelling_of_[traded] = spelling;
  name_of_[spelling] = traded;
  return spelling;
}

std::string EngineSpellings::NameOf(std::string_view spelled) {
  if (spelled.find(kSpellingMark) == std::string_view::npos) return std::string(spelled);
  const std::string upper = UpperAscii(spelled);
  std::lock_guard<std::mutex> lock(mutex_);
  auto known = name_of_.find(upper);
  return known == name_of_.end() || known->second.empty() ? upper : known->second;
}

bool EngineSpellings::IsSpelling(std::string_view component) {
  if (component.find(kSpellingMark) == std::string_view::npos) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  return name_of_.count(UpperAscii(component)) != 0;
}

std::string EngineSpellings::SpelledPath(std::string_view path) {
  return EachComponent(path, [this](std::string_view component) -> std::string {
    if (!NeedsASpelling(component)) return std::string(component);
    // A spelling already (from the program's own path, say) stays one.
    if (IsSpelling(component)) return std::string(component);
    if (const std::optional<std::string> traded = TradedName(component)) return SpellingOf(*traded);
    // A pattern finds the names spelled alike; "." and ".." stay.
    return Marked(component);
  });
}

std::string EngineSpellings::ReadPath(std::string_view path) {
  return EachComponent(path, [this](std::string_view component) { return NameOf(component); });
}

std::string EngineSpellings::Answer(std::string_view question) {
  if (question.empty()) return std::string(1, '\0');
  const char kind = question[0];
  std::string_view path = question.substr(1);
  path = path.substr(0, path.find('\0'));
  std::string answer = kind == 'S' ? SpelledPath(path) : kind == 'R' ? ReadPath(path) : "";
  answer += '\0';
  return answer;
}

std::optional<std::string> ListedName(std::string_view dos_name) {
  std::string listed(dos_name);
  for (char& c : listed) {
    if (AgentReading(c) != c) return std::nullopt;  // a stand-in itself
    c = AgentSpelling(c);
  }
  return listed;
}

DirectoryStamp StampOf(int directory) {
  struct stat status {};
  if (::fstat(directory, &status) != 0) return {};
  return {status.st_dev, status.st_ino, Nanoseconds(status.st_ctim), Nanoseconds(status.st_mtim)};
}

const std::map<std::string, std::vector<std::string>>* DirectoryNames::Of(int directory) {
  const DirectoryStamp stamp = StampOf(directory);
  if (stamp == DirectoryStamp{}) return nullptr;
  auto kept = kept_.find({stamp.device, stamp.inode});
  if (kept != kept_.end() && kept->second.stamp == stamp) return &kept->second.names;
  return Read(directory);
}

const std::map<std::string, std::vector<std::string>>* DirectoryNames::Read(int directory,
                                                                            HostError* error) {
  // Stamped before it is read: a change during the reading makes it not current.
  const DirectoryStamp stamp = StampOf(directory);
  std::vector<HostName> read;
  HostError failed =
      stamp == DirectoryStamp{} ? LastHostError() : ReadHostNamesOrError(directory, read);
  if (failed) {
    if (error != nullptr) *error = failed;
    return nullptr;
  }
  if (kept_.size() >= kMostKeptDirectories) kept_.clear();
  Kept& kept = kept_[{stamp.device, stamp.inode}];
  kept.stamp = stamp;
  kept.names.clear();
  for (HostName& name : read) kept.names[name.dos_name].push_back(std::move(name.host_name));
  return &kept.names;
}

void DirectoryNames::Changed(int directory, const DirectoryStamp& before,
                             const std::string& host_name, bool present) {
  auto kept = kept_.find({before.device, before.inode});
  if (kept == kept_.end()) return;
  const std::optional<std::string> dos_name = DosNameOfHostName(host_name);
  if (kept->second.stamp != before || !dos_name) {
    kept_.erase(kept);
    return;
  }
  std::vector<std::string>& spellings = kept->second.names[*dos_name];
  auto at = std::lower_bound(spellings.begin(), spellings.end(), host_name);
  const bool there = at != spellings.end() && *at == host_name;
  if (present && !there) spellings.insert(at, host_name);
  if (!present && there) spellings.erase(at);
  if (spellings.empty()) kept->second.names.erase(*dos_name);
  kept->second.stamp = StampOf(directory);
}

void DirectoryNames::Forget(int directory) {
  const DirectoryStamp stamp = StampOf(directory);
  kept_.erase({stamp.device, stamp.inode});
}

HostError ViewDirectory(DirectoryNames& names, EngineSpellings& spellings, int directory,
                        std::vector<HostName>& shown) {
  shown.clear();
  HostError error;
  const std::map<std::string, std::vector<std::string>>* read = names.Read(directory, &error);
  if (read == nullptr) return error;
  for (const auto& [dos_name, host_names] : *read) {
    std::optional<std::string> listed = ListedName(dos_name);
    if (!listed) continue;
    for (const std::string& host_name : host_names) {
      if (!SeenByDos(directory, host_name)) continue;
      shown.push_back({spellings.SpellingOf(*listed), host_name});
      break;
    }
  }
  return {};
}

std::string ViewHostName(DirectoryNames& directory_names, EngineSpellings& spellings, int directory,
                         std::string_view engine_name) {
  std::string read = spellings.NameOf(engine_name);
  for (char& c : read) c = AgentReading(c);
  const std::optional<std::string> cut = CutComponent(read, false);
  if (!cut) return Cp437ToUtf8(read);
  const std::string wanted = DosUpper(*cut);
  // The name spelled as DOS spells it sorts first of those folding to it (as the setup's
  // lookup knows), so only another spelling needs the directory read.
  const std::string exact = HostNameOfNewDosName(wanted);
  if (DosNameOfHostName(exact) == wanted && SeenByDos(directory, exact)) return exact;
  if (const auto* names = directory_names.Of(directory)) {
    if (auto found = names->find(wanted); found != names->end()) {
      for (const std::string& host_name : found->second) {
        if (SeenByDos(directory, host_name)) return host_name;
      }
    }
  }
  return HostNameOfNewDosName(*cut);
}

}  // namespace einricht

// The directories of one operation, and their names read once.
#include "platform/host/files/known_directories.h"

#include <algorithm>

#include "platform/outside_changes.h"

namespace einricht {
namespace {

// Caches drive roots, resolved places and directory listings for as long as the count of outside
// changes stands still. Lookups compare that count first and drop everything when it has moved. A
// listing is read on first need, and entries created afterwards are kept beside it until a caller
// wants the whole list.
bool Before(const HostName& a, const HostName& b) {
  if (a.dos_name != b.dos_name) return a.dos_name < b.dos_name;
  return a.host_name < b.host_name;
}

}  // namespace

void KnownDirectories::ForgetIfStale() {
  const std::uint64_t now = OutsideChangePoints();
  if (now == change_points_) return;
  change_points_ = now;
  Forget();
}

void KnownDirectories::Forget() {
  // Listings live in the places, which a caller may still hold after the maps are cleared; the new
  // number makes HasNames refuse them.
  ++operation_;
  roots_.clear();
  places_.clear();
}

std::shared_ptr<const DriveRoot> KnownDirectories::Root(char drive) {
  ForgetIfStale();
  auto it = roots_.find(drive);
  return it == roots_.end() ? nullptr : it->second;
}

void KnownDirectories::RememberRoot(char drive, std::shared_ptr<const DriveRoot> root) {
  // Stale entries must go before the new one is stored, or the next lookup would drop it along
  // with them.
  ForgetIfStale();
  roots_[drive] = std::move(root);
}

KnownPlace KnownDirectories::Find(char drive, const DosDirectory& names) {
  ForgetIfStale();
  auto it = places_.find({drive, names});
  return it == places_.end() ? nullptr : it->second;
}

void KnownDirectories::Remember(const KnownPlace& place) {
  ForgetIfStale();
  // Each holds a descriptor: an operation that goes through many directories (a directory for
  // each of 255 users) keeps only the latest, and resolves the others again should it need them.
  if (places_.size() >= kMostPlacesHeld) places_.clear();
  places_[{place->drive, place->names}] = place;
}

bool KnownDirectories::HasNames(const KnownDirectory& place) {
  ForgetIfStale();
  return place.listed && place.read_in == operation_;
}

int KnownDirectories::Read(KnownDirectory& place) {
  if (HasNames(place)) return 0;
  // Read into a fresh list, so that a failure leaves the place's old list alone and still marked
  // as out of date.
  auto names = std::make_shared<HostNames>();
  if (int code = ReadHostNames(place.directory.Fd(), *names, &place.temporaries)) return code;
  place.listed = std::move(names);
  // The new reading has seen these entries on the host; kept, they would be found twice.
  place.added.clear();
  place.read_in = operation_;
  return 0;
}

int KnownDirectories::Names(KnownDirectory& place, std::shared_ptr<const HostNames>& names) {
  if (int code = Read(place)) return code;
  if (!place.added.empty()) {
    // Merged once, so that the searches that follow share one list.
    HostNames created;
    for (const auto& [dos_name, host_name] : place.added) created.push_back({dos_name, host_name});
    // A new list, because a search under way may share the old one and must keep the names it
    // began with.
    auto merged = std::make_shared<HostNames>();
    merged->reserve(place.listed->size() + created.size());
    std::merge(place.listed->begin(), place.listed->end(), created.begin(), created.end(),
               std::back_inserter(*merged), Before);
    place.listed = std::move(merged);
    place.added.clear();
  }
  names = place.listed;
  return 0;
}

int KnownDirectories::NamesFolding(KnownDirectory& place, const std::string& dos_name,
                                   HostNames& found) {
  found.clear();
  if (int code = Read(place)) return code;
  // Only DOS names are compared, so the empty host name in the key does not matter. This relies on
  // the list being sorted by DOS name first.
  auto [first, last] = std::equal_range(
      place.listed->begin(), place.listed->end(), HostName{dos_name, {}},
      [](const HostName& a, const HostName& b) { return a.dos_name < b.dos_name; });
  found.assign(first, last);
  auto [added_first, added_last] = place.added.equal_range(dos_name);
  for (auto it = added_first; it != added_last; ++it) found.push_back({it->first, it->second});
  // Puts a created name where a full reading would have it: "Foo.txt" added after "foo.txt" was
  // listed comes first, as "F" sorts before "f".
  if (added_first != added_last) std::sort(found.begin(), found.end(), Before);
  return 0;
}

void KnownDirectories::Add(KnownDirectory& place, const HostName& name) {
  if (!HasNames(place)) return;  // a later reading sees it
  place.added.emplace(name.dos_name, name.host_name);
}

}  // namespace einricht

// Directory drives: the directory search (find first, and the rest examined as it is reached).
#include "platform/host/files/directory_drive.h"

#include <memory>
#include <optional>
#include <string>

#include "platform/dos_codes.h"
#include "platform/host/files/dos_names.h"
#include "platform/host/files/volume_label.h"

namespace einricht {
namespace {

constexpr std::uint8_t kSpecialAttributes = kHidden | kSystem | kDirectory;

// What a search keeps of its directory: the names as they were when it began; each entry is
// examined only when the search reaches it.
struct HostSearch : SearchRest {
  explicit HostSearch(KnownDirectories& known_directories) : known(known_directories) {}
  int Next(DirectorySearch& search) const override;

  KnownDirectories& known;
  KnownPlace place;
  std::shared_ptr<const KnownPlace> live;  // the token by which FromSearch finds it
  std::string pattern;
  std::uint8_t attribute_mask = 0;
  // Taken when the search first goes past `.` and `..`, so a walk that stops there reads nothing.
  mutable std::shared_ptr<const HostNames> names;
};

}  // namespace

int DirectoryDrive::FindFirst(std::string_view pattern, std::uint8_t attribute_mask,
                              DirectorySearch& search) {
  Location location;
  if (int code = Locate(pattern, true, kNoMoreFiles, location)) return code;
  if (location.name.empty() || location.trailing_separator) return kPathNotFound;
  // A directory has no order of its own: the label comes first, as on a fresh diskette.
  if ((attribute_mask & kVolumeLabel) && location.parents.empty()) {
    if (std::optional<DirectoryEntry> found =
            LabelEntryFound(Label(), true, location.name, attribute_mask)) {
      search.pending.push_back(*found);
    }
  }
  if (attribute_mask == kVolumeLabel) return 0;
  if (!location.parents.empty() && (attribute_mask & kDirectory)) {
    for (const char* dots : {".", ".."}) {
      if (MatchesPattern(dots, location.name)) {
        search.pending.push_back(DirectoryEntry{dots, kDirectory, 0});
      }
    }
  }
  const bool listing = location.name.find_first_of("?*") != std::string::npos;
  if (!listing) {
    // One name: the entry a lookup finds, so the directory is read only when that needs it.
    int code = 0;
    std::optional<HostEntry> entry =
        shared_.FindIn(*location.place, DosUpper(location.name), true, code);
    if (code != 0) return code;
    if (entry && !(entry->attribute & kSpecialAttributes & ~attribute_mask)) {
      search.pending.push_back(DirectoryEntry{entry->dos_name, entry->attribute, entry->size});
    }
    return 0;
  }
  auto rest = std::make_shared<HostSearch>(shared_.known);
  // A directory named by a link is listed as empty: a walk of the tree (the tree deletion) stops
  // at the link, as it stops at a file, and never reaches what the link leads to. Named, an
  // entry behind it is still reached.
  if (listing && location.Directory().reached_by_link) {
    rest->names = std::make_shared<const HostNames>();
  } else if (search.pending.empty()) {
    if (int code = shared_.known.Names(*location.place, rest->names)) return code;
  }
  rest->live = std::make_shared<const KnownPlace>(location.place);
  shared_.searched.push_back(rest->live);
  rest->place = std::move(location.place);
  rest->pattern = std::move(location.name);
  rest->attribute_mask = attribute_mask;
  search.rest = std::shared_ptr<const SearchRest>(std::move(rest));
  return 0;
}

int HostSearch::Next(DirectorySearch& search) const {
  if (!names) {
    if (int code = known.Names(*place, names)) return code;
  }
  const HostNames& all = *names;
  const ResolvedDirectory& directory = place->directory;
  std::size_t& at = search.rest_next;
  while (at < all.size()) {
    const HostName& name = all[at];
    // The names that fold to this one's DOS name: the first DOS sees stands for them all.
    std::size_t group_end = at + 1;
    while (group_end < all.size() && all[group_end].dos_name == name.dos_name) ++group_end;
    if (!MatchesPattern(name.dos_name, pattern)) {
      at = group_end;
      continue;
    }
    HostEntry entry;
    bool seen = false;
    for (; at < group_end && !seen; ++at) {
      seen = DescribeHostEntry(directory, all[at], true, entry);
    }
    at = group_end;
    if (!seen || (entry.attribute & kSpecialAttributes & ~attribute_mask)) continue;
    search.entry = DirectoryEntry{entry.dos_name, entry.attribute, entry.size};
    return 0;
  }
  return kNoMoreFiles;
}

}  // namespace einricht

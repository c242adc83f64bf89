// HostDos: the directory search (find first, find next).
#include "platform/host/host_dos.h"

#include <memory>
#include <optional>
#include <string>

#include "platform/dos_codes.h"
#include "platform/host/files/dos_names.h"
#include "platform/host/files/directory_drive.h"
#include "platform/host/files/volume_label.h"

namespace einricht {
namespace {

constexpr std::uint8_t kSpecialAttributes = kHidden | kSystem | kDirectory;

// What a search keeps of its directory: the names as they were when it began; each entry is
// examined only when the search reaches it.
struct HostSearch {
  KnownPlace place;
  std::shared_ptr<const KnownPlace> live;  // the token by which FromSearch finds it
  std::string pattern;
  std::uint8_t attribute_mask = 0;
  // Taken when the search first goes past `.` and `..`, so a walk that stops there reads nothing.
  mutable std::shared_ptr<const HostNames> names;
};

}  // namespace

int HostDos::FindFirst(std::string_view pattern, std::uint8_t attribute_mask,
                       DirectorySearch& search) {
  if (state_->images.Holds(pattern))
    return state_->images.FindFirst(pattern, attribute_mask, search);
  search.pending.clear();
  search.next = 0;
  search.rest.reset();
  search.rest_next = 0;
  Location location;
  if (int code = state_->Locate(pattern, true, kNoMoreFiles, location)) return code;
  if (location.name.empty() || location.trailing_separator) return kPathNotFound;
  auto label = state_->options.volume_labels.find(location.drive);
  if (label != state_->options.volume_labels.end()) {
    // A directory has no order of its own: the label comes first, as on a fresh diskette.
    if (std::optional<DirectoryEntry> found = LabelEntryFound(
            label->second, location.parents.empty(), location.name, attribute_mask)) {
      search.pending.push_back(*found);
    }
  }
  if (attribute_mask == kVolumeLabel) return FindNext(search);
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
        state_->FindIn(*location.place, DosUpper(location.name), true, code);
    if (code != 0) return code;
    if (entry && !(entry->attribute & kSpecialAttributes & ~attribute_mask)) {
      search.pending.push_back(DirectoryEntry{entry->dos_name, entry->attribute, entry->size});
    }
    return FindNext(search);
  }
  auto rest = std::make_shared<HostSearch>();
  // A directory named by a link is listed as empty: a walk of the tree (the tree deletion) stops
  // at the link, as it stops at a file, and never reaches what the link leads to. Named, an
  // entry behind it is still reached.
  if (listing && location.Directory().reached_by_link) {
    rest->names = std::make_shared<const HostNames>();
  } else if (search.pending.empty()) {
    if (int code = state_->known.Names(*location.place, rest->names)) return code;
  }
  rest->live = std::make_shared<const KnownPlace>(location.place);
  state_->searched.push_back(rest->live);
  rest->place = std::move(location.place);
  rest->pattern = std::move(location.name);
  rest->attribute_mask = attribute_mask;
  search.rest = std::move(rest);
  return FindNext(search);
}

int HostDos::FindNext(DirectorySearch& search) {
  if (search.next < search.pending.size()) {
    search.entry = search.pending[search.next++];
    return 0;
  }
  if (!search.rest) return kNoMoreFiles;
  const auto& rest = *std::static_pointer_cast<const HostSearch>(search.rest);
  if (!rest.names) {
    if (int code = state_->known.Names(*rest.place, rest.names)) return code;
  }
  const HostNames& names = *rest.names;
  const ResolvedDirectory& directory = rest.place->directory;
  std::size_t& at = search.rest_next;
  while (at < names.size()) {
    const HostName& name = names[at];
    // The names that fold to this one's DOS name: the first DOS sees stands for them all.
    std::size_t group_end = at + 1;
    while (group_end < names.size() && names[group_end].dos_name == name.dos_name) ++group_end;
    if (!MatchesPattern(name.dos_name, rest.pattern)) {
      at = group_end;
      continue;
    }
    HostEntry entry;
    bool seen = false;
    for (; at < group_end && !seen; ++at) {
      seen = DescribeHostEntry(directory, names[at], true, entry);
    }
    at = group_end;
    if (!seen || (entry.attribute & kSpecialAttributes & ~rest.attribute_mask)) continue;
    search.entry = DirectoryEntry{entry.dos_name, entry.attribute, entry.size};
    return 0;
  }
  return kNoMoreFiles;
}

}  // namespace einricht

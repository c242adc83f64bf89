// The output paths of one font archive judged together and against the target directory as it
// is: every file and every directory they need can be made, in whatever order they come.
#include "steps/font_outputs.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/text/dos_name_rules.h"
#include "shared/program_state.h"
#include "shared/texts.h"
#include "steps/font_archive.h"

namespace einricht {

namespace {

constexpr std::uint8_t kEveryEntry = kHidden | kSystem | kDirectory;

// A path below the target as the platform names its entry (DosPathKey); "" is the target.
std::string EntryKey(std::string_view path, std::string_view target_directory) {
  const std::size_t prefix = target_directory.size() + (target_directory.ends_with('\\') ? 0 : 1);
  return DosPathKey(path.substr(std::min(path.size(), prefix)));
}

std::string ParentKey(const std::string& key) {
  const std::size_t split = key.rfind('\\');
  return split == std::string::npos ? std::string() : key.substr(0, split);
}

std::string LastName(const std::string& key) {
  const std::size_t split = key.rfind('\\');
  return split == std::string::npos ? key : key.substr(split + 1);
}

// The entries of existing directories below the target, by key: each name telling whether it is
// a directory. A directory that cannot be listed counts as empty: the extraction then meets the
// fault itself and reports it.
using Listing = std::map<std::string, bool>;
using Listings = std::map<std::string, Listing>;

const Listing& ListingOf(Listings& listings, std::string_view target_directory,
                         const std::string& key) {
  const auto known = listings.find(key);
  if (known != listings.end()) return known->second;
  Listing& listing = listings[key];
  std::string pattern(target_directory);
  if (!pattern.ends_with('\\')) pattern += '\\';
  if (!key.empty()) pattern += key + "\\";
  pattern += "*.*";
  DirectorySearch search;
  for (int status = platform.dos->FindFirst(pattern, kEveryEntry, search); status == 0;
       status = platform.dos->FindNext(search)) {
    if (search.entry.name == "." || search.entry.name == "..") continue;
    listing[DosUpper(search.entry.name)] = (search.entry.attribute & kDirectory) != 0;
  }
  return listing;
}

// Whether `key`, whose parent exists, names an existing entry, and if so whether a directory.
std::optional<bool> ExistingIsDirectory(Listings& listings, std::string_view target_directory,
                                        const std::string& key) {
  const Listing& listing = ListingOf(listings, target_directory, ParentKey(key));
  const auto found = listing.find(LastName(key));
  if (found == listing.end()) return std::nullopt;
  return found->second;
}

}  // namespace

bool OutputPathsFit(const std::vector<std::string>& output_paths, std::string_view target_directory,
                    std::string_view archive_path) {
  std::set<std::string> files;
  std::set<std::string> directories;
  // The directories an output names by a directory part over 67 characters: the levels are made
  // from that part cut to 67, so only one that is already there will do.
  std::set<std::string> beyond_levels_made;
  for (const std::string& path : output_paths) {
    const std::string key = EntryKey(path, target_directory);
    files.insert(key);
    if (path.find_last_of("\\:") + 1 > kDirectoryPartLength)
      beyond_levels_made.insert(ParentKey(key));
    for (std::string level = ParentKey(key); !level.empty(); level = ParentKey(level))
      directories.insert(level);
  }
  // Written over, the archive would feed the later passes what an entry held.
  if (files.count(EntryKey(archive_path, target_directory))) return false;
  for (const std::string& file : files)
    if (directories.count(file)) return false;

  Listings listings;
  std::set<std::string> existing{""};
  // A parent sorts before its children, so whether it exists is known when they come.
  for (const std::string& directory : directories) {
    if (!existing.count(ParentKey(directory))) continue;  // made new, so empty
    const std::optional<bool> is_directory =
        ExistingIsDirectory(listings, target_directory, directory);
    if (!is_directory) continue;
    if (!*is_directory) return false;
    existing.insert(directory);
  }
  for (const std::string& directory : beyond_levels_made)
    if (!existing.count(directory)) return false;
  for (const std::string& file : files) {
    if (!existing.count(ParentKey(file))) continue;
    if (ExistingIsDirectory(listings, target_directory, file).value_or(false)) return false;
  }
  return true;
}

}  // namespace einricht

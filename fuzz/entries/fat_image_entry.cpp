// The FAT reader over any bytes as an image: parsed, every directory listed and entered (within
// bounds), every file read. Whatever the damage, an answer comes, and what is read holds.
#include <string>
#include <vector>

#include "fuzz/entries/fuzz_entries.h"
#include "fuzz/support/fuzz_world.h"
#include "platform/dos.h"
#include "platform/host/files/dos_names.h"
#include "platform/host/images/fat_image.h"

namespace einricht::fuzz {
namespace {

// Both bounds are needed because a damaged image can have a directory that leads back to itself or
// to one above it, which would otherwise be entered without end.
constexpr std::size_t kDeepest = 8;
constexpr int kMostDirectories = 64;

// `names` is the path from the root to the directory being walked, empty for the root itself. One
// vector serves the whole recursion, so each push is undone after the inner call. `directories`
// counts calls over the whole walk, not per branch: the 64th is still walked, the 65th returns at
// once.
void Walk(const FatImage& image, std::vector<std::string>& names, int& directories) {
  if (++directories > kMostDirectories) return;
  std::uint32_t cluster = 0;
  const int found = image.Directory(names, cluster);
  Require(found == 0 || found == 3 || found == 161, "entering answered " + std::to_string(found));
  if (found != 0) return;
  const std::vector<FatEntry>* entries = nullptr;
  const int listed = image.List(cluster, entries);
  Require(listed == 0 || listed == 161, "listing answered " + std::to_string(listed));
  // `entries` must be set even when the listing reports damage, since it is dereferenced here and
  // in the loop below, which then has nothing to go through.
  Require(listed == 0 || entries->empty(), "a damaged directory kept entries");
  if (cluster == 0) {
    std::string label;
    std::size_t position = 0;
    Require(image.RootLabel(label, position) == listed, "the label's answer is not the root's");
    Require(position <= entries->size() && label.size() <= 12, "a label beyond the root");
  }
  for (const FatEntry& entry : *entries) {
    // A name passes when cutting and upper-casing both leave it unchanged: "README.TXT" does,
    // "readme.txt" does not.
    Require(CutComponent(entry.name, false) == entry.name && DosUpper(entry.name) == entry.name,
            "a listed name is no 8.3 name: " + entry.name);
    Require(!(entry.attribute & ~(kReadOnly | kHidden | kSystem | kDirectory | kArchive)),
            "a listed entry has the label bit or more");
    if (entry.attribute & kDirectory) {
      // With eight names on the path, subdirectories are passed over but the files beside them are
      // still read.
      if (names.size() >= kDeepest) continue;
      names.push_back(entry.name);
      Walk(image, names, directories);
      names.pop_back();
      continue;
    }
    std::string contents;
    const int read = image.Read(entry, contents);
    Require(read == 0 || read == 161, "reading answered " + std::to_string(read));
    // The size is compared only after a successful read; a damaged file may answer 161 instead.
    Require(read != 0 || contents.size() == entry.size, "a file read short of its size");
  }
}

}  // namespace

int FuzzFatImage(const std::uint8_t* data, std::size_t size) {
  std::unique_ptr<FatImage> image;
  const int parsed = FatImage::Parse(std::string(reinterpret_cast<const char*>(data), size), image);
  Require(parsed == 0 || parsed == 152, "parsing answered " + std::to_string(parsed));
  if (parsed != 0) return 0;
  std::vector<std::string> names;
  int directories = 0;
  Walk(*image, names, directories);
  return 0;
}

}  // namespace einricht::fuzz

// Reading FAT12 and FAT16: the boot sector's parameters, cluster chains (checked, so a damaged
// image answers an error instead of looping), directories and files.
#include "platform/host/images/fat_image.h"

#include <algorithm>
#include <optional>
#include <set>

#include "platform/dos.h"
#include "platform/dos_codes.h"
#include "platform/host/files/dos_names.h"
#include "platform/host/files/volume_label.h"

namespace einricht {
namespace {

constexpr std::uint32_t kEntrySize = 32;
constexpr std::uint32_t kMinimumFat16Clusters = 4085;
constexpr std::uint32_t kMinimumFat32Clusters = 65525;
constexpr std::uint8_t kLongNameEntry = 0x0F;
constexpr std::uint8_t kDeleted = 0xE5;
constexpr std::uint8_t kDeletedStandIn = 0x05;  // a first byte 0xE5 is stored as 0x05
constexpr std::size_t kPartitionTable = 446;
constexpr std::size_t kPartitionEntrySize = 16;

std::uint32_t Byte(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint8_t>(bytes[at]);
}

std::uint32_t Word(const std::string& bytes, std::size_t at) {
  return Byte(bytes, at) | Byte(bytes, at + 1) << 8;
}

std::uint32_t Long(const std::string& bytes, std::size_t at) {
  return Word(bytes, at) | Word(bytes, at + 2) << 16;
}

bool IsPowerOfTwo(std::uint32_t value) {
  return value != 0 && (value & (value - 1)) == 0;
}

bool HasSignature(const std::string& bytes) {
  return bytes.size() >= 512 && Byte(bytes, 510) == 0x55 && Byte(bytes, 511) == 0xAA;
}

bool LooksLikeBootSector(const std::string& bytes) {
  if (bytes.size() < 512) return false;
  std::uint32_t sector = Word(bytes, 11);
  return sector >= 512 && sector <= 4096 && IsPowerOfTwo(sector) && IsPowerOfTwo(Byte(bytes, 13)) &&
         Word(bytes, 14) != 0 && Byte(bytes, 16) != 0;
}

// The start of the first FAT12/FAT16 partition of a partition table, 0 when there is none.
std::size_t FirstFatPartition(const std::string& bytes) {
  if (!HasSignature(bytes)) return 0;
  for (std::size_t i = 0; i < 4; ++i) {
    std::size_t entry = kPartitionTable + i * kPartitionEntrySize;
    std::uint32_t type = Byte(bytes, entry + 4);
    if (type == 0x01 || type == 0x04 || type == 0x06 || type == 0x0E) {
      return static_cast<std::size_t>(Long(bytes, entry + 8)) * 512;
    }
  }
  return 0;
}

// The 8.3 name of a directory entry's two fields; nullopt when it is none DOS could name.
std::optional<std::string> EntryName(const std::string& bytes, std::size_t at) {
  std::string base = bytes.substr(at, 8);
  std::string extension = bytes.substr(at + 8, 3);
  if (static_cast<std::uint8_t>(base[0]) == kDeletedStandIn) base[0] = static_cast<char>(kDeleted);
  while (!base.empty() && base.back() == ' ') base.pop_back();
  while (!extension.empty() && extension.back() == ' ') extension.pop_back();
  std::string name = extension.empty() ? base : base + "." + extension;
  std::optional<std::string> cut = CutComponent(name, false);
  if (!cut || *cut != name) return std::nullopt;
  return DosUpper(name);
}

// What a boot sector says of the file system behind it.
struct Layout {
  std::uint32_t sector_size = 0;
  std::uint32_t sectors_per_cluster = 0;
  std::uint32_t reserved = 0;
  std::uint32_t fats = 0;
  std::uint32_t root_entries = 0;
  std::uint32_t total = 0;
  std::uint32_t fat_sectors = 0;
  std::uint64_t data_sector = 0;
  std::uint64_t clusters = 0;
  bool fat16 = false;
};

// The layout of the FAT12/FAT16 file system whose boot sector starts `bytes`, when it is one.
std::optional<Layout> ReadLayout(const std::string& bytes) {
  if (!LooksLikeBootSector(bytes)) return std::nullopt;
  Layout layout;
  layout.sector_size = Word(bytes, 11);
  layout.sectors_per_cluster = Byte(bytes, 13);
  layout.reserved = Word(bytes, 14);
  layout.fats = Byte(bytes, 16);
  layout.root_entries = Word(bytes, 17);
  layout.total = Word(bytes, 19) != 0 ? Word(bytes, 19) : Long(bytes, 32);
  layout.fat_sectors = Word(bytes, 22);
  // FAT32 keeps its root in clusters and has neither of these.
  if (layout.root_entries == 0 || layout.fat_sectors == 0) return std::nullopt;

  const std::uint64_t root_sectors =
      (std::uint64_t{layout.root_entries} * kEntrySize + layout.sector_size - 1) /
      layout.sector_size;
  layout.data_sector =
      layout.reserved + std::uint64_t{layout.fats} * layout.fat_sectors + root_sectors;
  if (layout.data_sector >= layout.total) return std::nullopt;
  layout.clusters = (layout.total - layout.data_sector) / layout.sectors_per_cluster;
  if (layout.clusters == 0 || layout.clusters >= kMinimumFat32Clusters) return std::nullopt;
  layout.fat16 = layout.clusters >= kMinimumFat16Clusters;
  // The table must name every cluster.
  const std::uint64_t fat_entries =
      std::uint64_t{layout.fat_sectors} * layout.sector_size * 2 / (layout.fat16 ? 4 : 3);
  if (fat_entries < layout.clusters + 2) return std::nullopt;
  return layout;
}

}  // namespace

int FatImage::Parse(std::string bytes, std::unique_ptr<FatImage>& image) {
  if (!LooksLikeBootSector(bytes)) {
    std::size_t partition = FirstFatPartition(bytes);
    if (partition == 0 || partition >= bytes.size()) return kDriveNotReady;
    bytes.erase(0, partition);
  }
  std::optional<Layout> layout = ReadLayout(bytes);
  if (!layout) return kDriveNotReady;
  // The system area must be there.
  if (bytes.size() < layout->data_sector * layout->sector_size) return kDriveNotReady;

  image.reset(new FatImage());
  image->cluster_size_ = layout->sector_size * layout->sectors_per_cluster;
  image->fat_offset_ = layout->reserved * layout->sector_size;
  image->root_offset_ = static_cast<std::uint32_t>(
      (layout->reserved + layout->fats * layout->fat_sectors) * layout->sector_size);
  image->root_entries_ = layout->root_entries;
  image->data_offset_ = static_cast<std::uint32_t>(layout->data_sector * layout->sector_size);
  image->cluster_count_ = static_cast<std::uint32_t>(layout->clusters);
  image->fat16_ = layout->fat16;
  image->bytes_ = std::move(bytes);
  return 0;
}

std::optional<FatVolume> FatVolumeAtStart(const std::string& bytes) {
  std::optional<Layout> layout = ReadLayout(bytes);
  if (!layout) return std::nullopt;
  return FatVolume{layout->sector_size, layout->total, layout->fat16};
}

std::uint32_t FatImage::Next(std::uint32_t cluster) const {
  if (fat16_) return Word(bytes_, fat_offset_ + cluster * 2);
  std::uint32_t pair = Word(bytes_, fat_offset_ + cluster + cluster / 2);
  return cluster & 1 ? pair >> 4 : pair & 0xFFF;
}

bool FatImage::IsEnd(std::uint32_t value) const {
  return value >= (fat16_ ? 0xFFF8u : 0xFF8u);
}

bool FatImage::Chain(std::uint32_t first, std::size_t limit,
                     std::vector<std::uint32_t>& clusters) const {
  clusters.clear();
  std::vector<bool> seen(cluster_count_ + 2, false);
  std::uint32_t cluster = first;
  while (clusters.size() < limit) {
    if (cluster < 2 || cluster > cluster_count_ + 1 || seen[cluster]) return false;
    seen[cluster] = true;
    clusters.push_back(cluster);
    std::uint32_t next = Next(cluster);
    if (IsEnd(next)) return true;
    cluster = next;
  }
  return true;
}

int FatImage::ReadListing(std::uint32_t cluster, Listing& listing) const {
  // The root is a fixed area; a subdirectory is a chain of clusters.
  std::vector<std::pair<std::size_t, std::size_t>> areas;  // offset, size
  if (cluster == 0) {
    areas.emplace_back(root_offset_, std::size_t{root_entries_} * kEntrySize);
  } else {
    std::vector<std::uint32_t> clusters;
    if (!Chain(cluster, cluster_count_, clusters)) return kReadFault;
    for (std::uint32_t c : clusters) {
      areas.emplace_back(data_offset_ + std::size_t{c - 2} * cluster_size_, cluster_size_);
    }
  }
  for (auto [offset, size] : areas) {
    if (offset + size > bytes_.size()) return kReadFault;
    for (std::size_t at = offset; at + kEntrySize <= offset + size; at += kEntrySize) {
      std::uint32_t first = Byte(bytes_, at);
      if (first == 0) return 0;
      std::uint8_t attribute = static_cast<std::uint8_t>(Byte(bytes_, at + 11));
      if (first == kDeleted || (attribute & 0x3F) == kLongNameEntry) continue;
      if (attribute & kVolumeLabel) {
        if (cluster == 0 && listing.label.empty()) {
          listing.label = VolumeLabelOfFields(bytes_.substr(at, 11));
          listing.label_position = listing.entries.size();
        }
        continue;
      }
      if (first == '.') {
        std::string dots = bytes_.substr(at, 11);
        if (dots == ".          " || dots == "..         ") continue;
      }
      std::optional<std::string> name = EntryName(bytes_, at);
      if (!name) return kReadFault;
      FatEntry entry;
      entry.name = std::move(*name);
      entry.attribute = attribute & (kReadOnly | kHidden | kSystem | kDirectory | kArchive);
      entry.cluster = Word(bytes_, at + 26);
      entry.size = entry.attribute & kDirectory ? 0 : Long(bytes_, at + 28);
      listing.entries.push_back(std::move(entry));
    }
  }
  return 0;
}

int FatImage::List(std::uint32_t cluster, const std::vector<FatEntry>*& entries) const {
  auto it = listings_.find(cluster);
  if (it == listings_.end()) {
    Listing listing;
    listing.code = ReadListing(cluster, listing);
    // A damaged directory keeps nothing of what was read before the damage, the label included.
    if (listing.code != 0) {
      const int code = listing.code;
      listing = Listing();
      listing.code = code;
    }
    it = listings_.emplace(cluster, std::move(listing)).first;
  }
  entries = &it->second.entries;
  return it->second.code;
}

int FatImage::RootLabel(std::string& label, std::size_t& position) const {
  const std::vector<FatEntry>* entries = nullptr;
  const int code = List(0, entries);
  const Listing& root = listings_.at(0);
  label = root.label;
  position = root.label_position;
  return code;
}

int FatImage::Directory(const std::vector<std::string>& names, std::uint32_t& cluster) const {
  cluster = 0;
  std::set<std::uint32_t> on_the_way = {0};
  for (const std::string& name : names) {
    const std::vector<FatEntry>* entries = nullptr;
    if (int code = List(cluster, entries)) return code;
    std::string wanted = DosUpper(name);
    auto it = std::find_if(entries->begin(), entries->end(),
                           [&](const FatEntry& entry) { return entry.name == wanted; });
    if (it == entries->end() || !(it->attribute & kDirectory)) return kPathNotFound;
    // A directory that holds itself or one above it would be a path without end.
    if (!on_the_way.insert(it->cluster).second) return kReadFault;
    cluster = it->cluster;
  }
  return 0;
}

int FatImage::Read(const FatEntry& file, std::string& contents) const {
  contents.clear();
  if (file.size == 0) return 0;
  const std::size_t needed = (std::size_t{file.size} + cluster_size_ - 1) / cluster_size_;
  if (needed > cluster_count_) return kReadFault;
  std::vector<std::uint32_t> clusters;
  if (!Chain(file.cluster, needed, clusters) || clusters.size() < needed) return kReadFault;
  contents.reserve(file.size);
  for (std::uint32_t c : clusters) {
    std::size_t offset = data_offset_ + std::size_t{c - 2} * cluster_size_;
    std::size_t size = std::min<std::size_t>(cluster_size_, file.size - contents.size());
    if (offset + size > bytes_.size()) return kReadFault;
    contents.append(bytes_, offset, size);
  }
  return 0;
}

}  // namespace einricht

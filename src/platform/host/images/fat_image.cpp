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

// Finds a FAT12 or FAT16 volume in the bytes of a disk image and answers directory and file
// requests from it. LocateFatVolume chooses between a plain volume, a partitioned disk and a DOS 1
// diskette, and gives a reason when it refuses. FatImage::Parse then cuts the volume out, so the
// offsets it stores count from the volume's own boot sector and not from the image. List,
// Directory and Read build on those offsets and follow clusters through Chain and Next. List keeps
// its results in the mutable listings_, so even const calls can change the object.
constexpr std::uint32_t kEntrySize = 32;
// The cluster count alone decides the type: up to 4084 clusters are read as FAT12, 4085 to 65524
// as FAT16, and 65525 or more are refused.
constexpr std::uint32_t kMinimumFat16Clusters = 4085;
constexpr std::uint32_t kMinimumFat32Clusters = 65525;
constexpr std::uint8_t kLongNameEntry = 0x0F;
constexpr std::uint8_t kDeleted = 0xE5;
constexpr std::uint8_t kDeletedStandIn = 0x05;  // a first byte 0xE5 is stored as 0x05
// Four entries of 16 bytes from 446 on end at 510, just where the 55 AA signature begins.
constexpr std::size_t kPartitionTable = 446;
constexpr std::size_t kPartitionEntrySize = 16;
constexpr std::size_t kSectorBytes = 512;
constexpr std::size_t kLargestSector = 4096;
constexpr std::uint64_t kLargestCluster = 64 * 1024;

// The diskettes of DOS 1, known by the media byte alone, as DOS 2 describes them.
struct Dos1Medium {
  std::uint8_t media_byte;
  std::uint16_t sectors;
  std::uint8_t sectors_per_cluster;
  std::uint16_t root_entries;
  std::uint16_t fat_sectors;
  std::uint16_t sectors_per_track;
  std::uint16_t heads;
};
// The reserved sector and the two FATs are the same for each medium, so Dos1BootSector writes them
// itself. For 0xFD the data begins at sector 1 + 2 * 2 + 7 = 12, which leaves (720 - 12) / 2 = 354
// clusters.
constexpr Dos1Medium kDos1Media[] = {
    {0xFE, 320, 1, 64, 1, 8, 1},   // 160 KB
    {0xFC, 360, 1, 64, 2, 9, 1},   // 180 KB
    {0xFF, 640, 2, 112, 1, 8, 2},  // 320 KB
    {0xFD, 720, 2, 112, 2, 9, 2},  // 360 KB
};

// Goes through uint8_t because a plain char may be signed, and 0xE5 would then turn negative. The
// index is not checked here, so callers must have compared the size first.
std::uint32_t Byte(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint8_t>(bytes[at]);
}

// Little-endian, low byte first: the bytes 00 02 give 0x0200, or 512.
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

// Does not ask for the 55 AA signature. The power-of-two test also refuses 0 sectors per cluster,
// which ReadLayout later divides by.
bool LooksLikeBootSector(const std::string& bytes) {
  if (bytes.size() < 512) return false;
  std::uint32_t sector = Word(bytes, 11);
  return sector >= 512 && sector <= 4096 && IsPowerOfTwo(sector) && IsPowerOfTwo(Byte(bytes, 13)) &&
         Word(bytes, 14) != 0 && Byte(bytes, 16) != 0;
}

// The 8.3 name of a directory entry's two fields; nullopt when it is none DOS could name.
std::optional<std::string> EntryName(const std::string& bytes, std::size_t at) {
  std::string base = bytes.substr(at, 8);
  std::string extension = bytes.substr(at + 8, 3);
  if (static_cast<std::uint8_t>(base[0]) == kDeletedStandIn) base[0] = static_cast<char>(kDeleted);
  while (!base.empty() && base.back() == ' ') base.pop_back();
  while (!extension.empty() && extension.back() == ' ') extension.pop_back();
  std::string name = extension.empty() ? base : base + "." + extension;
  // A name that CutComponent would alter is refused and not listed in its altered form.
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
  // Counted in sectors from the boot sector; cluster 2 begins here.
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
  // The 16-bit total at 19 cannot hold 65536 sectors or more; such volumes leave it 0 and use the
  // 32-bit one at 32.
  layout.total = Word(bytes, 19) != 0 ? Word(bytes, 19) : Long(bytes, 32);
  layout.fat_sectors = Word(bytes, 22);
  // FAT32 keeps its root in clusters and has neither of these.
  if (layout.root_entries == 0 || layout.fat_sectors == 0) return std::nullopt;

  // Rounded up to whole sectors: 224 entries take 7168 bytes, 14 sectors of 512.
  const std::uint64_t root_sectors =
      (std::uint64_t{layout.root_entries} * kEntrySize + layout.sector_size - 1) /
      layout.sector_size;
  layout.data_sector =
      layout.reserved + std::uint64_t{layout.fats} * layout.fat_sectors + root_sectors;
  // Must come before the subtraction below, which is unsigned and would wrap to a huge cluster
  // count.
  if (layout.data_sector >= layout.total) return std::nullopt;
  // A 1.44 MB diskette has 1 + 2 * 9 + 14 = 33 system sectors, so (2880 - 33) / 1 = 2847 clusters,
  // which makes it FAT12. A rest too small for a whole cluster is dropped.
  layout.clusters = (layout.total - layout.data_sector) / layout.sectors_per_cluster;
  if (layout.clusters == 0 || layout.clusters >= kMinimumFat32Clusters) return std::nullopt;
  layout.fat16 = layout.clusters >= kMinimumFat16Clusters;
  // The table must name every cluster.
  const std::uint64_t fat_entries =
      std::uint64_t{layout.fat_sectors} * layout.sector_size * 2 / (layout.fat16 ? 4 : 3);
  // A FAT entry takes 2 bytes in FAT16 and 1.5 in FAT12, hence the doubled size over 4 or 3. The
  // first two entries stand for no cluster, so 9 sectors with 3072 entries cover 2847 + 2. Next
  // relies on this check to stay inside the table.
  if (fat_entries < layout.clusters + 2) return std::nullopt;
  return layout;
}

// The first FAT12/FAT16 partition of a partition table; false with the reason when there is
// none, or when it lies beyond the image.
bool PartitionedVolume(const std::string& image, FatVolume& volume, std::string& why) {
  // Kept only for the message when no entry is usable. The image must hold at least 512 bytes,
  // which HasSignature has checked for the caller.
  std::uint32_t first_type = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::size_t entry = kPartitionTable + i * kPartitionEntrySize;
    const std::uint32_t type = Byte(image, entry + 4);
    if (type == 0) continue;
    if (first_type == 0) first_type = type;
    // Only the four primary entries are looked at; an extended partition is not entered.
    if (type == 0x01 || type == 0x04 || type == 0x06 || type == 0x0E) {
      // The table counts in units of 512 bytes whatever the volume's own sector size: a start of
      // 63 is byte 32256.
      volume.start = static_cast<std::size_t>(Long(image, entry + 8)) * kSectorBytes;
      volume.partitioned = true;
      // A start of 0 would point back at the partition table itself. The upper bound lets the
      // caller cut from volume.start without going past the end.
      if (volume.start == 0 || volume.start >= image.size()) {
        why = "a partitioned disk cut short before its FAT partition";
        return false;
      }
      return true;
    }
  }
  if (first_type == 0) {
    // As well a boot sector whose parameters were wiped as an empty table.
    why = "no FAT12 or FAT16 image: its first sector holds neither a boot sector nor a partition";
  } else if (first_type == 0x0B || first_type == 0x0C) {
    why = "a partitioned disk whose first partition is FAT32; only FAT12 and FAT16 are read";
  } else {
    const char* digits = "0123456789ABCDEF";
    why = std::string("a partitioned disk whose first partition is not FAT (type ") +
          digits[first_type >> 4 & 0xF] + digits[first_type & 0xF] + ")";
  }
  return false;
}

// The DOS 1 medium whose media byte begins the FAT (the sector after the boot sector), when the
// image is no larger than that diskette; null for any other.
const Dos1Medium* Dos1Diskette(const std::string& image) {
  // The FAT's first three bytes lie in the second sector, so both sectors must be there.
  if (image.size() < 2 * kSectorBytes) return nullptr;
  if (Byte(image, kSectorBytes + 1) != 0xFF || Byte(image, kSectorBytes + 2) != 0xFF) {
    return nullptr;
  }
  // An image shorter than its medium is accepted here; LocateFatVolume still asks for the whole
  // system area.
  for (const Dos1Medium& medium : kDos1Media) {
    if (Byte(image, kSectorBytes) == medium.media_byte &&
        image.size() <= std::size_t{medium.sectors} * kSectorBytes)
      return &medium;
  }
  return nullptr;
}

void PutWord(std::string& bytes, std::size_t at, std::uint32_t value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8 & 0xFF);
}

// The diskette's first sector with the parameters DOS 2 writes for its medium.
std::string Dos1BootSector(const std::string& image, const Dos1Medium& medium) {
  // Starts from the diskette's own sector, so bytes outside the parameters and the signature stay
  // as they were.
  std::string sector = image.substr(0, kSectorBytes);
  PutWord(sector, 11, kSectorBytes);
  sector[13] = static_cast<char>(medium.sectors_per_cluster);
  PutWord(sector, 14, 1);  // reserved: the boot sector
  sector[16] = 2;          // FATs
  PutWord(sector, 17, medium.root_entries);
  PutWord(sector, 19, medium.sectors);
  sector[21] = static_cast<char>(medium.media_byte);
  PutWord(sector, 22, medium.fat_sectors);
  PutWord(sector, 24, medium.sectors_per_track);
  PutWord(sector, 26, medium.heads);
  PutWord(sector, 28, 0);  // hidden sectors
  PutWord(sector, 30, 0);
  sector[510] = static_cast<char>(0x55);
  sector[511] = static_cast<char>(0xAA);
  return sector;
}

}  // namespace

int LocateFatVolume(const std::string& image, FatVolume& volume, std::string& why) {
  // Cleared first, but a refusal further down can leave start and partitioned set, so `volume`
  // counts only when the answer is 0.
  volume = {};
  if (image.empty()) {
    why = "an empty file";
    return kDriveNotReady;
  }
  if (image.size() < kSectorBytes) {
    why = "a file of " + std::to_string(image.size()) + " bytes, too short for a boot sector";
    return kDriveNotReady;
  }
  // The order of the tests matters. A volume's boot sector commonly ends in 55 AA just as a
  // partition table does, so its parameters are tried before the signature.
  std::string dos1_boot_sector;
  std::optional<Layout> layout;
  if (LooksLikeBootSector(image)) {
    if (Word(image, 17) == 0 && Word(image, 22) == 0) {
      why = "a FAT32 volume; only FAT12 and FAT16 are read";
      return kDriveNotReady;
    }
    layout = ReadLayout(image);
    if (!layout) {
      why = "a FAT volume whose boot sector is damaged (its figures do not add up)";
      return kDriveNotReady;
    }
  } else if (HasSignature(image) && !Dos1Diskette(image)) {
    // Reached only when Dos1Diskette declines, because a DOS 1 boot sector that happens to end in
    // 55 AA would otherwise be read as a partition table.
    if (!PartitionedVolume(image, volume, why)) return kDriveNotReady;
    // Near the end of the image this yields fewer bytes; under 512, ReadLayout refuses them.
    const std::string boot = image.substr(volume.start, kLargestSector);
    layout = ReadLayout(boot);
    if (!layout) {
      why = "a partitioned disk whose FAT partition holds no FAT12 or FAT16 volume";
      return kDriveNotReady;
    }
  } else if (const Dos1Medium* medium = Dos1Diskette(image)) {
    dos1_boot_sector = Dos1BootSector(image, *medium);
    layout = ReadLayout(dos1_boot_sector);
  }
  if (!layout) {
    why =
        "no FAT12 or FAT16 image: its first sector holds neither a boot sector nor a partition "
        "table";
    return kDriveNotReady;
  }
  // Sectors of 4096 bytes with 32 to a cluster make 128 KB and are refused, though each figure
  // passes on its own.
  const std::uint64_t cluster_bytes =
      std::uint64_t{layout->sector_size} * layout->sectors_per_cluster;
  if (cluster_bytes > kLargestCluster) {
    why = "a FAT volume with clusters of " + std::to_string(cluster_bytes / 1024) +
          " KB, more than DOS reads";
    return kDriveNotReady;
  }
  // The system area must be there.
  const std::uint64_t system_area = layout->data_sector * layout->sector_size;
  // Only the system area, everything before the first cluster, has to be present: 33 * 512 = 16896
  // bytes on a 1.44 MB diskette. A cut in the data area is let through and shows as a read fault
  // when a directory or file there is used. The subtraction cannot wrap, since start is 0 or was
  // checked against the size.
  if (image.size() - volume.start < system_area) {
    why = "a FAT volume cut short: its system area takes " + std::to_string(system_area) +
          " bytes, the image holds " + std::to_string(image.size() - volume.start);
    return kDriveNotReady;
  }
  volume.sector_size = layout->sector_size;
  volume.total_sectors = layout->total;
  volume.sectors_per_cluster = layout->sectors_per_cluster;
  volume.fat16 = layout->fat16;
  volume.dos1_boot_sector = std::move(dos1_boot_sector);
  return 0;
}

std::string FatVolumeBytes(const std::string& image, const FatVolume& volume) {
  // substr stops at the end of the image, so a cut image yields fewer bytes than total_sectors
  // promises. ReadListing and Read therefore compare with bytes_.size() and not with the layout.
  std::string bytes =
      image.substr(volume.start, std::uint64_t{volume.total_sectors} * volume.sector_size);
  if (!volume.dos1_boot_sector.empty()) bytes.replace(0, kSectorBytes, volume.dos1_boot_sector);
  return bytes;
}

int FatImage::Parse(const std::string& bytes, std::unique_ptr<FatImage>& image, std::string* why,
                    const std::vector<ByteRange>& unreadable) {
  // The volume is located in the image, then its layout is read again from the extracted copy,
  // where a DOS 1 diskette already has its replaced boot sector and needs no special case. `image`
  // is left alone unless everything succeeds.
  FatVolume volume;
  std::string reason;
  if (LocateFatVolume(bytes, volume, reason) != 0) {
    if (why) *why = std::move(reason);
    return kDriveNotReady;
  }
  std::string own = FatVolumeBytes(bytes, volume);
  const std::optional<Layout> layout = ReadLayout(own);
  if (!layout) return kDriveNotReady;  // LocateFatVolume read the same

  image.reset(new FatImage());
  image->sector_size_ = layout->sector_size;
  image->cluster_size_ = layout->sector_size * layout->sectors_per_cluster;
  image->fat_offset_ = layout->reserved * layout->sector_size;
  image->root_offset_ = static_cast<std::uint32_t>(
      (layout->reserved + layout->fats * layout->fat_sectors) * layout->sector_size);
  image->root_entries_ = layout->root_entries;
  image->data_offset_ = static_cast<std::uint32_t>(layout->data_sector * layout->sector_size);
  image->cluster_count_ = static_cast<std::uint32_t>(layout->clusters);
  image->fat16_ = layout->fat16;
  image->bytes_ = std::move(own);
  // Moves the ranges from image to volume offsets and trims what lies before the volume. With the
  // volume at 32256, a range of 512 bytes at 32000 becomes 256 bytes at 0.
  for (const ByteRange& range : unreadable) {
    const std::uint64_t end = range.start + range.size;
    if (end <= volume.start) continue;
    const std::uint64_t start = std::max<std::uint64_t>(range.start, volume.start);
    image->unreadable_.push_back({start - volume.start, end - start});
  }
  return 0;
}

std::uint32_t FatImage::Next(std::uint32_t cluster) const {
  // Callers pass clusters from 2 to cluster_count_ + 1 only; ReadLayout has checked that the table
  // holds entries for them.
  if (fat16_) return Word(bytes_, fat_offset_ + cluster * 2);
  // Two FAT12 entries share three bytes. Cluster 4 reads the word at 4 + 2 = 6 and keeps its low
  // 12 bits; cluster 5 reads the one at 5 + 2 = 7 and keeps its high 12.
  std::uint32_t pair = Word(bytes_, fat_offset_ + cluster + cluster / 2);
  return cluster & 1 ? pair >> 4 : pair & 0xFFF;
}

bool FatImage::IsEnd(std::uint32_t value) const {
  // Free and bad-cluster marks are not ends; Chain refuses them because they lie outside the range
  // of clusters.
  return value >= (fat16_ ? 0xFFF8u : 0xFF8u);
}

bool FatImage::Chain(std::uint32_t first, std::size_t limit,
                     std::vector<std::uint32_t>& clusters) const {
  clusters.clear();
  // Indexed by cluster number, so it has two unused places for 0 and 1.
  std::vector<bool> seen(cluster_count_ + 2, false);
  std::uint32_t cluster = first;
  while (clusters.size() < limit) {
    // The range test must come first: it guards the index into `seen` as well as the table access
    // in Next. A cluster met twice means a loop.
    if (cluster < 2 || cluster > cluster_count_ + 1 || seen[cluster]) return false;
    seen[cluster] = true;
    clusters.push_back(cluster);
    std::uint32_t next = Next(cluster);
    if (IsEnd(next)) return true;
    cluster = next;
  }
  // Reaching the limit counts as success even without an end mark, while a chain that ends early
  // also answers true. Read therefore compares the number of clusters itself.
  return true;
}

int FatImage::ReadListing(std::uint32_t cluster, Listing& listing) const {
  // The root is a fixed area; a subdirectory is a chain of clusters.
  std::vector<std::pair<std::size_t, std::size_t>> areas;  // offset, size
  if (cluster == 0) {
    areas.emplace_back(root_offset_, std::size_t{root_entries_} * kEntrySize);
  } else {
    std::vector<std::uint32_t> clusters;
    // No chain without a repeat can be longer than the number of clusters, so this limit cuts off
    // nothing valid.
    if (!Chain(cluster, cluster_count_, clusters)) return kReadFault;
    for (std::uint32_t c : clusters) {
      areas.emplace_back(data_offset_ + std::size_t{c - 2} * cluster_size_, cluster_size_);
    }
  }
  for (auto [offset, size] : areas) {
    // Checked for a whole area before its first entry is read; one unreadable byte in it fails the
    // directory.
    if (offset + size > bytes_.size() || Overlaps(unreadable_, offset, size)) return kReadFault;
    for (std::size_t at = offset; at + kEntrySize <= offset + size; at += kEntrySize) {
      std::uint32_t first = Byte(bytes_, at);
      // A first byte of 0 ends the whole directory, not just this cluster, so later areas are not
      // even checked.
      if (first == 0) return 0;
      std::uint8_t attribute = static_cast<std::uint8_t>(Byte(bytes_, at + 11));
      // Long-name entries also carry the volume label bit, so they must be dropped before the
      // label test. Deleted entries go here too, before their names could fail the listing.
      if (first == kDeleted || (attribute & 0x3F) == kLongNameEntry) continue;
      if (attribute & kVolumeLabel) {
        // The position is the number of entries kept so far; FindFirst uses it to put the label
        // back in its place.
        if (cluster == 0 && listing.label.empty()) {
          listing.label = VolumeLabelOfFields(bytes_.substr(at, 11));
          listing.label_position = listing.entries.size();
        }
        continue;
      }
      if (first == '.') {
        // Only the exact padded fields are skipped; another name that begins with a dot goes on to
        // EntryName.
        std::string dots = bytes_.substr(at, 11);
        if (dots == ".          " || dots == "..         ") continue;
      }
      std::optional<std::string> name = EntryName(bytes_, at);
      // One bad name fails the whole directory, because leaving the entry out would hide the
      // damage.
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
  // Failures are kept as well, so a damaged directory is not read again. The pointer handed out
  // stays valid as long as the image: map nodes do not move and none is erased.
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
  // List has stored a listing for the root even when it failed, so at() finds one; its label is
  // then empty.
  const Listing& root = listings_.at(0);
  label = root.label;
  position = root.label_position;
  return code;
}

int FatImage::Directory(const std::vector<std::string>& names, std::uint32_t& cluster) const {
  cluster = 0;
  // Holds the root from the start, so a subdirectory entry with cluster 0 is refused and does not
  // lead back to the root.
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
  // Rounded up: 1500 bytes in clusters of 1024 need 2.
  const std::size_t needed = (std::size_t{file.size} + cluster_size_ - 1) / cluster_size_;
  // Refuses an impossible size before memory is reserved for it.
  if (needed > cluster_count_) return kReadFault;
  std::vector<std::uint32_t> clusters;
  if (!Chain(file.cluster, needed, clusters) || clusters.size() < needed) return kReadFault;
  contents.reserve(file.size);
  for (std::uint32_t c : clusters) {
    std::size_t offset = data_offset_ + std::size_t{c - 2} * cluster_size_;
    // The last cluster gives only what is left: after 1024 of 1500 bytes, 476. On a fault here
    // `contents` keeps the part already read, so callers must go by the code.
    std::size_t size = std::min<std::size_t>(cluster_size_, file.size - contents.size());
    if (offset + size > bytes_.size() || Overlaps(unreadable_, offset, size)) return kReadFault;
    contents.append(bytes_, offset, size);
  }
  return 0;
}

std::vector<ByteRange> FatImage::Identity() const {
  // For a partitioned disk the volume's start has to be added to find these ranges in the image.
  return {{0, sector_size_},
          {fat_offset_, sector_size_},
          {root_offset_, std::uint64_t{root_entries_} * kEntrySize}};
}

}  // namespace einricht

// FAT images for tests: made at test time with the host's FAT tools (mkfs.fat, mmd, mcopy,
// mattrib), and damaged on purpose by patching their bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace einricht::testing {

// The first of the tools that is missing, empty when all are there.
std::string MissingImageTool();

// A new empty image of `kilobytes` with the volume label TALVEK; `options` go to mkfs.fat.
// Each of these fails the test and answers false when a tool fails.
bool MakeImage(const std::filesystem::path& image, int kilobytes,
               const std::vector<std::string>& options = {});
// The partitioning tool, when it is missing (Debian fdisk's sfdisk); empty when it is there.
std::string MissingPartitionTool();
// A new disk image of `kilobytes` partitioned as sfdisk partitions one today, its one partition
// (type 6) from sector `start` to the end formatted FAT16 by mkfs.fat with the label TALVEK.
// Its volume is "IMAGE@@OFFSET" to the mtools helpers below (PartitionOf).
bool MakePartitionedImage(const std::filesystem::path& image, int kilobytes, int start);
std::string PartitionOf(const std::filesystem::path& image, int start);
// A new empty image made by mformat with sectors of `sector_size` bytes, of the size of a
// 1.44 MB diskette, with the volume label TALVEK.
bool MakeImageOfSectorSize(const std::filesystem::path& image, int sector_size);
// A new empty diskette image of a standard size (`kilobytes` 160 to 2880) made by mformat, with
// the volume label TALVEK.
bool MakeDiskette(const std::filesystem::path& image, int kilobytes);
// Strips the BIOS parameter block (and the signature) from a 160, 180, 320 or 360 KB diskette
// image, as DOS 1 wrote them: only the media byte in its FAT tells the medium.
void StripBootParameters(const std::filesystem::path& image);
// libdsk's converter, when it is missing (Debian libdsk-utils' dsktrans); empty when it is there.
std::string MissingArchiveTool();
// Writes the raw image as an archived one of libdsk's type ("imd", "tele", "copyqm"), with the
// geometry of libdsk's `format` ("ibm360") where the raw image has no boot parameters.
bool ArchiveImage(const std::filesystem::path& raw, const std::filesystem::path& archived,
                  const std::string& type, const std::string& format = "");
// A new empty 1.44 MB image made by mformat, without a volume label.
bool MakeImageWithoutLabel(const std::filesystem::path& image);
// Gives the image the volume label `label` (mlabel): a new entry in the root's first free slot.
bool LabelImage(const std::filesystem::path& image, const std::string& label);
// A host file to an image path ("::/TALVEK/A.TXT", its directories made first).
bool CopyToImage(const std::filesystem::path& image, const std::filesystem::path& file,
                 const std::string& image_path);
// A host directory's tree to the image root, directories first, each level in byte order of
// the names, so the image lists them as the directory drive does; names beginning with a dot
// are left out.
bool CopyTreeToImage(const std::filesystem::path& image, const std::filesystem::path& directory);
// mattrib flags such as "+h" or "+s" on an image path.
bool SetImageAttribute(const std::filesystem::path& image, const std::string& flag,
                       const std::string& image_path);

// A FAT12 image's bytes, to damage it where a test wants.
class ImagePatch {
 public:
  explicit ImagePatch(const std::filesystem::path& image);
  // The first directory entry with this padded 11-character name ("SYS     EXE"), the volume
  // label aside; fails the test and answers 0 when there is none.
  std::size_t Entry(const std::string& padded_name) const;
  std::uint32_t ClusterOf(std::size_t entry) const;
  std::uint32_t Next(std::uint32_t cluster) const;
  void SetNext(std::uint32_t cluster, std::uint32_t value);  // in every copy of the FAT
  void SetCluster(std::size_t entry, std::uint32_t cluster);
  std::size_t ClusterOffset(std::uint32_t cluster) const;  // where its bytes begin
  std::string& Bytes() { return bytes_; }
  void Save() const;

 private:
  std::filesystem::path image_;
  std::string bytes_;
  std::size_t fat_offset_ = 0, fat_size_ = 0, fats_ = 0;
};

}  // namespace einricht::testing

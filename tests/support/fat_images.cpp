// FAT images made with the host's tools, and patched by hand for damage.
#include "support/fat_images.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>

#include "support/host_files.h"
#include "support/tmux_pane.h"

namespace einricht::testing {
namespace {

namespace fs = std::filesystem;

// The length in bytes of one FAT directory entry, the step of the entry scan and the unit in which
// the root's size is worked out.
constexpr std::size_t kEntrySize = 32;

// Walks the colon-separated list as a shell would; an empty element stands for the current
// directory, since joining it with the tool gives a relative path.
bool OnPath(const std::string& tool) {
  const char* path = std::getenv("PATH");
  std::string rest = path ? path : "";
  rest += ":/usr/sbin:/sbin";  // mkfs.fat lives there, off a user's PATH
  std::size_t begin = 0;
  while (begin <= rest.size()) {
    // For the last element find() answers npos; min() turns that into the string's end, and the
    // next begin lies past it, which ends the loop.
    std::size_t end = std::min(rest.find(':', begin), rest.size());
    if (::access((fs::path(rest.substr(begin, end - begin)) / tool).c_str(), X_OK) == 0) {
      return true;
    }
    begin = end + 1;
  }
  return false;
}

// Gives the full path where the tool is in a system directory, since execvp searches nothing but
// PATH. Otherwise the bare name is left for that search.
std::string Tool(const std::string& tool) {
  for (const char* directory : {"/usr/sbin/", "/sbin/"}) {
    if (::access((std::string(directory) + tool).c_str(), X_OK) == 0) return directory + tool;
  }
  return tool;
}

// Takes the command by value because it rewrites the first word, which must exist. The variable is
// set in the test process itself, so the tools started later inherit it too.
ToolResult RunQuietly(std::vector<std::string> command) {
  // Geometries other than a diskette's are refused by mtools without this.
  ::setenv("MTOOLS_SKIP_CHECK", "1", 1);
  command[0] = Tool(command[0]);
  return RunTool(command);
}

// EXPECT rather than ASSERT, as ASSERT cannot return a value: the failure is recorded and the
// caller decides by the answer whether to go on.
bool Run(const std::vector<std::string>& command) {
  ToolResult result = RunQuietly(command);
  EXPECT_EQ(result.status, 0) << command[0] << ": " << result.output;
  return result.status == 0;
}

// Reads a little-endian 16-bit value: bytes 00 02 give 0x0200, 512. The casts keep a byte of 0x80
// or more from being sign-extended into the upper bits.
std::uint32_t Word(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8;
}

}  // namespace

std::string MissingImageTool() {
  for (const char* tool : {"mkfs.fat", "mformat", "mlabel", "mmd", "mcopy", "mattrib"}) {
    if (!OnPath(tool)) return tool;
  }
  return {};
}

bool MakeImage(const fs::path& image, int kilobytes, const std::vector<std::string>& options) {
  // With -C mkfs.fat creates the file itself and needs the size, which must follow the image name;
  // the caller's options therefore go in before both.
  std::vector<std::string> command = {"mkfs.fat", "-C", "-n", "TALVEK"};
  command.insert(command.end(), options.begin(), options.end());
  command.push_back(image.string());
  command.push_back(std::to_string(kilobytes));
  return Run(command);
}

std::string MissingPartitionTool() {
  return OnPath("sfdisk") ? std::string() : std::string("sfdisk (Debian fdisk)");
}

bool MakePartitionedImage(const fs::path& image, int kilobytes, int start) {
  WriteHostFile(image, "");
  fs::resize_file(image, std::uintmax_t(kilobytes) * 1024);
  const std::string script = "label: dos\nstart=" + std::to_string(start) + ", type=6\n";
  // The inner shell gets its values as $1 to $3, the second "sh" being $0, so a path with blanks
  // needs no quoting. sfdisk is looked up here because RunQuietly resolves the first word alone,
  // which is sh.
  const ToolResult partitioned = RunQuietly({"sh", "-c", "printf \"$2\" | \"$1\" -q \"$3\"", "sh",
                                             Tool("sfdisk"), script, image.string()});
  EXPECT_EQ(partitioned.status, 0) << "sfdisk: " << partitioned.output;
  if (partitioned.status != 0) return false;
  // Sectors of 512 bytes to kilobytes, rounded up so the volume does not run past the image: start
  // 63 takes off 32.
  const int volume = kilobytes - (start + 1) / 2;
  return Run({"mkfs.fat", "-F", "16", "-n", "TALVEK", "--offset=" + std::to_string(start),
              image.string(), std::to_string(volume)});
}

std::string PartitionOf(const fs::path& image, int start) {
  // mtools wants the offset in bytes: sector 63 gives "@@32256". Widening before the
  // multiplication keeps a far partition from overflowing an int.
  return image.string() + "@@" + std::to_string(std::uint64_t(start) * 512);
}

bool MakeImageOfSectorSize(const fs::path& image, int sector_size) {
  // mformat's -S takes a power, the size being 128 shifted left by it: 512 gives 2, 1024 gives 3.
  int code = 2;
  while ((128 << code) < sector_size) ++code;
  // Sectors per track over 80 tracks and 2 heads, 160 in all: 1024-byte sectors give 1440 / 160 =
  // 9.
  const int sectors = 1474560 / sector_size / 160;
  return Run({"mformat", "-C", "-v", "TALVEK", "-i", image.string(), "-S", std::to_string(code),
              "-t", "80", "-h", "2", "-s", std::to_string(sectors), "::"});
}

bool MakeDiskette(const fs::path& image, int kilobytes) {
  return Run({"mformat", "-C", "-f", std::to_string(kilobytes), "-v", "TALVEK", "-i",
              image.string(), "::"});
}

void StripBootParameters(const fs::path& image) {
  std::string bytes = ReadHostFileOrEmpty(image);
  // ASSERT leaves the function here, so a file shorter than a sector is not written back.
  ASSERT_GE(bytes.size(), 512u);
  // Covers bytes 11 to 61; the jump and the name before them stay, and so does the FAT, which
  // begins after this sector.
  bytes.replace(11, 51, std::string(51, '\x90'));
  bytes.replace(510, 2, std::string(2, '\0'));
  WriteHostFile(image, bytes);
}

std::string MissingArchiveTool() {
  return OnPath("dsktrans") ? std::string() : std::string("dsktrans (Debian libdsk-utils)");
}

bool ArchiveImage(const fs::path& raw, const fs::path& archived, const std::string& type,
                  const std::string& format) {
  std::vector<std::string> command = {"dsktrans", "-itype", "raw", "-otype", type};
  if (!format.empty()) command.insert(command.end(), {"-format", format});
  command.insert(command.end(), {raw.string(), archived.string()});
  return Run(command);
}

bool MakeImageWithoutLabel(const fs::path& image) {
  return Run({"mformat", "-C", "-f", "1440", "-i", image.string(), "::"});
}

bool LabelImage(const fs::path& image, const std::string& label) {
  return Run({"mlabel", "-i", image.string(), "::" + label});
}

bool CopyToImage(const fs::path& image, const fs::path& file, const std::string& image_path) {
  // Makes each parent in turn, outermost first. The search starts at 3 to pass the slash of "::/":
  // for "::/TALVEK/A.TXT" it stops at 9 and makes "::/TALVEK". The results are not checked here; a
  // directory that could not be made shows when mcopy fails.
  for (std::size_t slash = image_path.find('/', 3); slash != std::string::npos;
       slash = image_path.find('/', slash + 1)) {
    // It may be there: skipped (-D s), where mmd would ask what to do, as mcopy would (-D o).
    RunQuietly({"mmd", "-D", "s", "-i", image.string(), image_path.substr(0, slash)});
  }
  return Run({"mcopy", "-D", "o", "-i", image.string(), file.string(), image_path});
}

bool CopyTreeToImage(const fs::path& image, const fs::path& directory) {
  std::vector<fs::path> directories, files;
  for (const auto& entry : fs::recursive_directory_iterator(directory)) {
    const std::string relative = fs::relative(entry.path(), directory).generic_string();
    // The second test drops what lies below a hidden directory, whose own name is not at the front
    // of the path.
    if (relative.front() == '.' || relative.find("/.") != std::string::npos) continue;
    (entry.is_directory() ? directories : files).push_back(relative);
  }
  // The iterator's order is unspecified. Sorting also puts a directory before those inside it, as
  // mmd needs its parent to be there.
  std::sort(directories.begin(), directories.end());
  std::sort(files.begin(), files.end());
  for (const fs::path& relative : directories) {
    if (!Run({"mmd", "-i", image.string(), "::/" + relative.generic_string()})) return false;
  }
  for (const fs::path& relative : files) {
    if (!CopyToImage(image, directory / relative, "::/" + relative.generic_string())) return false;
  }
  return true;
}

bool SetImageAttribute(const fs::path& image, const std::string& flag,
                       const std::string& image_path) {
  return Run({"mattrib", "-i", image.string(), flag, image_path});
}

// Takes the layout from the boot sector: reserved sectors at 14, bytes per sector at 11, sectors
// per FAT at 22, number of FATs at 16. On a 1.44 MB diskette the first FAT begins at 512 and takes
// 9 * 512 = 4608 bytes.
ImagePatch::ImagePatch(const fs::path& image) : image_(image), bytes_(ReadHostFileOrEmpty(image)) {
  EXPECT_GE(bytes_.size(), 512u) << image;
  if (bytes_.size() < 512) return;
  fat_offset_ = Word(bytes_, 14) * Word(bytes_, 11);
  fat_size_ = Word(bytes_, 22) * Word(bytes_, 11);
  fats_ = static_cast<std::uint8_t>(bytes_[16]);
}

std::size_t ImagePatch::Entry(const std::string& padded_name) const {
  // Starts at the root, right after the last FAT, and goes on through the data area, so entries in
  // subdirectories are found too, after those of the root.
  for (std::size_t at = fat_offset_ + fats_ * fat_size_; at + kEntrySize <= bytes_.size();
       at += kEntrySize) {
    // Bit 0x08 of the attribute byte marks a volume label; without this test a label with the same
    // 11 characters could be taken for the file.
    if (bytes_.compare(at, 11, padded_name) == 0 && !(bytes_[at + 11] & 0x08)) return at;
  }
  ADD_FAILURE() << "no entry " << padded_name << " in " << image_;
  return 0;
}

std::uint32_t ImagePatch::ClusterOf(std::size_t entry) const {
  return Word(bytes_, entry + 26);
}

// FAT12 packs two 12-bit entries into three bytes, so an entry begins at one and a half times its
// number. Cluster 4 is the low 12 bits of the word at 6, cluster 5 the high 12 bits of the word at
// 7.
std::uint32_t ImagePatch::Next(std::uint32_t cluster) const {
  std::uint32_t pair = Word(bytes_, fat_offset_ + cluster + cluster / 2);
  return cluster & 1 ? pair >> 4 : pair & 0xFFF;
}

void ImagePatch::SetNext(std::uint32_t cluster, std::uint32_t value) {
  for (std::size_t copy = 0; copy < fats_; ++copy) {
    std::size_t at = fat_offset_ + copy * fat_size_ + cluster + cluster / 2;
    std::uint32_t pair = Word(bytes_, at);
    // Four bits of the word belong to the neighbouring entry and must survive. Setting odd cluster
    // 3 to 0xFFF where the word is 0x0043 gives 0xFFF3.
    pair = cluster & 1 ? (pair & 0x000F) | (value << 4) : (pair & 0xF000) | (value & 0xFFF);
    bytes_[at] = static_cast<char>(pair & 0xFF);
    bytes_[at + 1] = static_cast<char>(pair >> 8);
  }
}

// Changes the entry's first cluster and leaves the FAT as it is, so entry and chain can be made to
// disagree.
void ImagePatch::SetCluster(std::size_t entry, std::uint32_t cluster) {
  bytes_[entry + 26] = static_cast<char>(cluster & 0xFF);
  bytes_[entry + 27] = static_cast<char>(cluster >> 8);
}

// Data clusters are numbered from 2, so a smaller number has no offset. On a 1.44 MB diskette the
// root's 224 entries fill 7168 bytes after 9728, which puts cluster 2 at 16896 and cluster 3 at
// 17408.
std::size_t ImagePatch::ClusterOffset(std::uint32_t cluster) const {
  const std::size_t sector = Word(bytes_, 11);
  const std::size_t root = (Word(bytes_, 17) * kEntrySize + sector - 1) / sector * sector;
  return fat_offset_ + fats_ * fat_size_ + root + (cluster - 2) * sector * bytes_[13];
}

// Until this is called, the changes live in memory alone; the destructor does not write them.
void ImagePatch::Save() const {
  WriteHostFile(image_, bytes_);
}

}  // namespace einricht::testing

// The FAT reader over images the host's tools made: diskettes and small disks of each size,
// their names and attributes as the entries hold them, files' contents; and damaged images.
#include "platform/host/images/fat_image.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "support/fat_images.h"
#include "support/host_files.h"

namespace einricht::testing {
namespace {

namespace fs = std::filesystem;

// What a test compares of an entry. The start cluster is left out because it depends on the
// format, so one expected list can serve all the sizes.
struct Listed {
  std::string name;
  // An int so that PrintTo shows a number; a byte type would be streamed as a character.
  int attribute;
  std::uint32_t size;
  // Compares all three members, which EXPECT_EQ needs to compare whole vectors of these.
  bool operator==(const Listed&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Listed; without it a failed comparison could show only raw bytes.
void PrintTo(const Listed& entry, std::ostream* out) {
  *out << entry.name << " attribute " << entry.attribute << " size " << entry.size;
}

// Several clusters of every size, with a byte that tells each cluster from the next.
std::string LongText() {
  std::string text;
  // 23 shares no factor with a power of two, so neighbouring clusters begin with different
  // letters: 512 % 23 is 6, so the second 512 bytes start with G where the first start with A. A
  // cluster skipped or read twice therefore changes the text.
  for (int i = 0; i < 70000; ++i) text += static_cast<char>('A' + i % 23);
  return text;
}

using Maker = std::function<std::string(const fs::path&)>;

Maker Mkfs(int kilobytes, const std::vector<std::string>& options = {}) {
  // Captures by value, because the maker is run after this call has returned and `options` may
  // have been a temporary.
  return [=](const fs::path& image) {
    // EXPECT and not ASSERT here and in the helpers below: ASSERT returns without a value, which a
    // function that answers something cannot do.
    EXPECT_TRUE(MakeImage(image, kilobytes, options));
    return image.string();
  };
}

class FatImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string missing = MissingImageTool(); !missing.empty()) {
      GTEST_SKIP() << missing << " is missing (Debian dosfstools and mtools)";
    }
  }
  // An image of `kilobytes` with the same files in it, made with `options` for mkfs.fat.
  fs::path Made(int kilobytes, const std::vector<std::string>& options = {}) {
    return Made(Mkfs(kilobytes, options));
  }
  // The same, made by `make`, which answers the volume's name for mtools.
  fs::path Made(const std::function<std::string(const fs::path&)>& make) {
    // The counter gives each image a name of its own, so a test that loops over cases never
    // formats or patches the image of an earlier one.
    const fs::path image = temporary_.Path() / ("image-" + std::to_string(++images_));
    const fs::path files = temporary_.Path() / "files";
    WriteHostFile(files / "SYSTEM", "TALVEK Systemdiskette\r\n");
    WriteHostFile(files / "LANG.DAT", LongText());
    WriteHostFile(files / "BRIEF.TXT", "Sehr geehrte Damen und Herren\r\n");
    WriteHostFile(files / "LEER", "");
    // The copies go to `volume`, which for a partitioned disk names the partition inside the
    // image; the path returned is that of the whole image, so the parser has to find the partition
    // itself.
    const fs::path volume = make(image);
    // The order of the copies is the order of the root's entries, which the expected listing and
    // the index 4 for IO.SYS depend on. TALVEK gets its place from LANG.DAT being copied second.
    EXPECT_TRUE(CopyToImage(volume, files / "SYSTEM", "::/SYSTEM"));
    EXPECT_TRUE(CopyToImage(volume, files / "LANG.DAT", "::/TALVEK/LANG.DAT"));
    EXPECT_TRUE(CopyToImage(volume, files / "BRIEF.TXT", "::/Ein langer Name.txt"));
    EXPECT_TRUE(CopyToImage(volume, files / "BRIEF.TXT", "::/GEHEIM.TXT"));
    EXPECT_TRUE(CopyToImage(volume, files / "LEER", "::/IO.SYS"));
    EXPECT_TRUE(CopyToImage(volume, files / "BRIEF.TXT", "::/NUR.TXT"));
    // The copies arrive with the archive attribute set, so +h and +s add to it, while NUR.TXT
    // loses it and is left with read-only alone.
    EXPECT_TRUE(SetImageAttribute(volume, "+h", "::/GEHEIM.TXT"));
    EXPECT_TRUE(SetImageAttribute(volume, "+s", "::/IO.SYS"));
    EXPECT_TRUE(SetImageAttribute(volume, "+r", "::/NUR.TXT"));
    EXPECT_TRUE(SetImageAttribute(volume, "-a", "::/NUR.TXT"));
    return image;
  }
  std::unique_ptr<FatImage> Parsed(const fs::path& image) {
    std::unique_ptr<FatImage> parsed;
    EXPECT_EQ(FatImage::Parse(ReadHostFileOrEmpty(image), parsed), 0) << image;
    return parsed;
  }
  // Lists the directory at `cluster`, 0 being the root, and hands the DOS code back through `code`
  // for the caller to check.
  std::vector<Listed> List(const FatImage& image, std::uint32_t cluster, int& code) {
    const std::vector<FatEntry>* entries = nullptr;
    code = image.List(cluster, entries);
    std::vector<Listed> listed;
    for (const FatEntry& entry : *entries)
      listed.push_back({entry.name, entry.attribute, entry.size});
    return listed;
  }

  TemporaryDirectory temporary_{"fat"};
  int images_ = 0;
};

struct SizeCase {
  std::string name;
  Maker make;
  bool dos1 = false;  // its boot parameters stripped after the files are written
};

TEST_F(FatImageTest, ReadsEveryDisketteSizeAndSmallDisks) {
  const bool partitions = MissingPartitionTool().empty();
  // Each of these three takes the parameter that varies and returns a maker, which captures it by
  // value since it runs later, inside Made.
  auto partitioned = [](int start) {
    return [=](const fs::path& image) {
      EXPECT_TRUE(MakePartitionedImage(image, 20480, start));
      return PartitionOf(image, start);
    };
  };
  auto sectors = [](int size) {
    return [=](const fs::path& image) {
      EXPECT_TRUE(MakeImageOfSectorSize(image, size));
      return image.string();
    };
  };
  auto diskette = [](int kilobytes) {
    return [=](const fs::path& image) {
      EXPECT_TRUE(MakeDiskette(image, kilobytes));
      return image.string();
    };
  };
  // The two FAT16 disks pass -F 16 so that the width of the FAT entries is fixed by the case and
  // not chosen by mkfs.fat.
  std::vector<SizeCase> cases = {
      {"360 KB diskette", Mkfs(360)},
      {"720 KB diskette", Mkfs(720)},
      {"1.2 MB diskette", Mkfs(1200)},
      {"1.44 MB diskette", Mkfs(1440)},
      {"2.88 MB diskette", Mkfs(2880)},
      {"16 MB FAT16 disk", Mkfs(16384, {"-F", "16"})},
      {"32 MB FAT16 disk", Mkfs(32768, {"-F", "16"})},
      {"1.44 MB of 1024-byte sectors", sectors(1024)},
      {"1.44 MB of 2048-byte sectors", sectors(2048)},
      {"1.44 MB of 4096-byte sectors", sectors(4096)},
      {"DOS 1 diskette of 160 KB", diskette(160), true},
      {"DOS 1 diskette of 180 KB", diskette(180), true},
      {"DOS 1 diskette of 320 KB", diskette(320), true},
      {"DOS 1 diskette of 360 KB", diskette(360), true},
  };
  if (partitions) {
    // The start decides where the volume lies: with 512-byte sectors, 2048 is 1 MB into the image,
    // 63 is byte 32256 and 32 is byte 16384.
    for (int start : {2048, 63, 32})
      cases.push_back(
          {"20 MB disk partitioned at sector " + std::to_string(start), partitioned(start)});
  } else {
    // A failure and not a skip: the other sizes are still read, but the run does not pass as if
    // the partitioned disks had been.
    ADD_FAILURE() << MissingPartitionTool() << " is missing: the partitioned disks are not read";
  }
  const std::string long_text = LongText();
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path image = Made(c.make);
    if (c.dos1) StripBootParameters(image);
    std::unique_ptr<FatImage> parsed = Parsed(image);
    ASSERT_TRUE(parsed);
    // Starts at -1 so that a code never set cannot pass for success.
    int code = -1;
    // The label is no entry of the listing; a long name is seen by its short one; attributes as
    // stored.
    const std::vector<Listed> root = List(*parsed, 0, code);
    ASSERT_EQ(code, 0);
    // 23 is the length of the SYSTEM text and 31 that of the letter, CR and LF counted; a
    // directory's entry holds size 0.
    const std::vector<Listed> expected = {
        {"SYSTEM", kArchive, 23},          {"TALVEK", kDirectory, 0},
        {"EINLAN~1.TXT", kArchive, 31},    {"GEHEIM.TXT", kArchive | kHidden, 31},
        {"IO.SYS", kArchive | kSystem, 0}, {"NUR.TXT", kReadOnly, 31},
    };
    EXPECT_EQ(root, expected);
    std::string label;
    // 99 is no position the label could have here, so the 0 expected below must have been written
    // by RootLabel.
    std::size_t label_position = 99;
    EXPECT_EQ(parsed->RootLabel(label, label_position), 0);
    EXPECT_EQ(label, "TALVEK");
    EXPECT_EQ(label_position, 0u);

    std::uint32_t talvek = 0;
    // Asked for in lower case, so the lookup has to ignore case. The volume label is TALVEK too,
    // and must not be taken for the directory.
    ASSERT_EQ(parsed->Directory({"talvek"}, talvek), 0);
    EXPECT_NE(talvek, 0u);
    const std::vector<Listed> below = List(*parsed, talvek, code);
    ASSERT_EQ(code, 0);
    // One entry only: the "." and ".." that a FAT subdirectory begins with are not listed.
    ASSERT_EQ(below.size(), 1u);
    const std::vector<FatEntry>* entries = nullptr;
    ASSERT_EQ(parsed->List(talvek, entries), 0);
    std::string contents;
    ASSERT_EQ(parsed->Read(entries->front(), contents), 0);
    EXPECT_TRUE(contents == long_text) << "LANG.DAT read wrong, " << contents.size() << " bytes";
    ASSERT_EQ(parsed->List(0, entries), 0);
    // Entry 4 is the empty IO.SYS. `contents` still holds the long text, so the read has to clear
    // it.
    ASSERT_EQ(parsed->Read((*entries)[4], contents), 0);
    EXPECT_EQ(contents, "");

    std::uint32_t none = 0;
    EXPECT_EQ(parsed->Directory({"FEHLT"}, none), 3);
    // A file used as a directory answers 3, path not found, just like a name that is missing.
    EXPECT_EQ(parsed->Directory({"SYSTEM"}, none), 3);
  }
}

TEST_F(FatImageTest, ADiskImageIsReadFromItsFirstPartition) {
  const fs::path image = Made(1440);
  // 63 zeroed sectors, the first holding the partition table, put the volume at byte 32256, where
  // the entry says it starts. The start is a four-byte little-endian number, so 63 fits its lowest
  // byte. The entry's sector count stays 0, and the volume must be read all the same.
  std::string disk(63 * 512, '\0');
  const std::size_t entry = 446;
  disk[entry + 4] = 0x01;  // FAT12
  disk[entry + 8] = 63;    // starting at sector 63
  disk[510] = '\x55';
  disk[511] = '\xAA';
  disk += ReadHostFileOrEmpty(image);
  std::unique_ptr<FatImage> parsed;
  ASSERT_EQ(FatImage::Parse(disk, parsed), 0);
  int code = -1;
  EXPECT_EQ(List(*parsed, 0, code).size(), 6u);
  EXPECT_EQ(code, 0);
}

// What a damage does to the image and where it is met: the parse, a directory, or a file.
struct DamageCase {
  const char* name;
  void (*damage)(ImagePatch&);
  int parse_code;   // when not 0, nothing further is read
  int talvek_code;  // listing A:\TALVEK (directory lookup and listing)
  int file_code;    // reading A:\TALVEK\LANG.DAT
};

// A code is compared only if the steps before it succeeded, so a file code after a failed parse or
// listing goes unused. In "a file larger than its chain" byte 30 is the third of the little-endian
// size: 70000 is 0x011170, and becomes 0x101170, or 1053040, far more than the clusters hold.
const DamageCase kDamageCases[] = {
    {"not FAT", [](ImagePatch& p) { p.Bytes().replace(0, 64, std::string(64, 'x')); }, 152, 0, 0},
    {"cut off in its system area", [](ImagePatch& p) { p.Bytes().resize(4096); }, 152, 0, 0},
    {"cut off in its data",
     [](ImagePatch& p) { p.Bytes().resize(p.ClusterOffset(p.ClusterOf(p.Entry("TALVEK     ")))); },
     0, 161, 161},
    {"a file's chain broken",
     [](ImagePatch& p) {
       std::uint32_t first = p.ClusterOf(p.Entry("LANG    DAT"));
       // The first link stays good and the second becomes 0, the mark of a free cluster, so the
       // break is met only after a step that succeeds.
       p.SetNext(p.Next(first), 0);
     },
     0, 0, 161},
    {"a file's chain leading off the disk",
     [](ImagePatch& p) { p.SetNext(p.ClusterOf(p.Entry("LANG    DAT")), 0xFF0); }, 0, 0, 161},
    {"a file's chain looping",
     [](ImagePatch& p) {
       std::uint32_t first = p.ClusterOf(p.Entry("LANG    DAT"));
       // Two clusters now follow each other for ever. A reader that merely stopped at the file's
       // size would return them repeated as contents; 161 requires the loop to be noticed.
       p.SetNext(p.Next(first), first);
     },
     0, 0, 161},
    {"a file larger than its chain",
     [](ImagePatch& p) { p.Bytes()[p.Entry("LANG    DAT") + 30] = 0x10; }, 0, 0, 161},
    {"a directory's chain looping",
     [](ImagePatch& p) {
       std::uint32_t talvek = p.ClusterOf(p.Entry("TALVEK     "));
       p.SetNext(talvek, talvek);
     },
     0, 161, 161},
    {"a directory that contains itself",
     [](ImagePatch& p) {
       std::size_t file = p.Entry("LANG    DAT");
       // Byte 11 is the attribute. With it and the cluster changed, LANG.DAT is a directory whose
       // contents are those of TALVEK; listing TALVEK itself still succeeds, and only going down
       // through LANG.DAT fails.
       p.Bytes()[file + 11] = kDirectory;
       p.SetCluster(file, p.ClusterOf(p.Entry("TALVEK     ")));
     },
     0, 0, 0},
    {"a name with a control character",
     [](ImagePatch& p) { p.Bytes()[p.Entry("LANG    DAT") + 2] = '\x01'; }, 0, 161, 161},
};

TEST_F(FatImageTest, ADamagedImageAnswersAnErrorWhereItIsMet) {
  for (const DamageCase& c : kDamageCases) {
    SCOPED_TRACE(c.name);
    const fs::path image = Made(1440);
    ImagePatch patch(image);
    c.damage(patch);
    std::unique_ptr<FatImage> parsed;
    ASSERT_EQ(FatImage::Parse(patch.Bytes(), parsed), c.parse_code);
    if (c.parse_code != 0) continue;

    // The root is intact in every case.
    int code = -1;
    EXPECT_EQ(List(*parsed, 0, code).size(), 6u);
    EXPECT_EQ(code, 0);
    std::uint32_t talvek = 0;
    code = parsed->Directory({"TALVEK"}, talvek);
    const std::vector<FatEntry>* entries = nullptr;
    // Lookup and listing share one code, so whichever fails first is compared with talvek_code.
    if (code == 0) code = parsed->List(talvek, entries);
    EXPECT_EQ(code, c.talvek_code);
    if (code != 0) continue;
    ASSERT_EQ(entries->size(), 1u);
    std::string contents;
    if (entries->front().attribute & kDirectory) {
      // Going down into it leads back up to where it is.
      std::uint32_t loop = 0;
      EXPECT_EQ(parsed->Directory({"TALVEK", "LANG.DAT"}, loop), 161);
      // One level deeper as well, so that the refusal does not depend on how often the path goes
      // round.
      EXPECT_EQ(parsed->Directory({"TALVEK", "LANG.DAT", "LANG.DAT"}, loop), 161);
      continue;
    }
    EXPECT_EQ(parsed->Read(entries->front(), contents), c.file_code);
  }
}

TEST_F(FatImageTest, ADamagedRootKeepsNoLabel) {
  // The label stands after a file and before the damaged entry: the root answers 161, no label.
  const fs::path image = temporary_.Path() / "labelled-late";
  const fs::path file = temporary_.Path() / "BRIEF.TXT";
  WriteHostFile(file, "Sehr geehrte Damen und Herren\r\n");
  ASSERT_TRUE(MakeImageWithoutLabel(image));
  ASSERT_TRUE(CopyToImage(image, file, "::/ERST.TXT"));
  // Labelled between the two copies, so that the label's entry follows ERST.TXT and precedes
  // NUR.TXT.
  ASSERT_TRUE(LabelImage(image, "SYSTEM"));
  ASSERT_TRUE(CopyToImage(image, file, "::/NUR.TXT"));
  ImagePatch patch(image);
  patch.Bytes()[patch.Entry("NUR     TXT") + 2] = '\x01';
  std::unique_ptr<FatImage> parsed;
  // The parse succeeds although a root entry is damaged; the error comes only when the root is
  // asked for.
  ASSERT_EQ(FatImage::Parse(patch.Bytes(), parsed), 0);
  // Both results start with values that must not survive: on 161 RootLabel has to reset them, and
  // not leave the old ones or the label it passed on the way.
  std::string label = "stale";
  std::size_t label_position = 99;
  EXPECT_EQ(parsed->RootLabel(label, label_position), 161);
  EXPECT_EQ(label, "");
  EXPECT_EQ(label_position, 0u);
}

}  // namespace
}  // namespace einricht::testing

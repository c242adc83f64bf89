// Archived diskette images read through libdsk: each format dsktrans writes is the same diskette
// as its raw image, the engine's file included; a damaged one is a refusal naming its format,
// never a crash of ours; a sector that could not be read is a read fault where it is used.
#include "platform/host/images/archived_image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "platform/host/images/image_drive.h"
#include "platform/host/images/libdsk_reading.h"
#include "support/fat_images.h"
#include "support/host_files.h"

namespace einricht::testing {
namespace {

namespace fs = std::filesystem;

// The root's files and their contents, and those of TALVEK where it is there.
std::map<std::string, std::string> Files(const FatImage& image) {
  std::map<std::string, std::string> files;
  const std::vector<FatEntry>* entries = nullptr;
  EXPECT_EQ(image.List(0, entries), 0);
  for (const FatEntry& entry : *entries) EXPECT_EQ(image.Read(entry, files[entry.name]), 0);
  std::uint32_t talvek = 0;
  if (image.Directory({"TALVEK"}, talvek) != 0) return files;
  EXPECT_EQ(image.List(talvek, entries), 0);
  for (const FatEntry& entry : *entries)
    EXPECT_EQ(image.Read(entry, files["TALVEK\\" + entry.name]), 0);
  return files;
}

class ArchivedImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const std::string& missing : {MissingImageTool(), MissingArchiveTool()}) {
      if (!missing.empty()) GTEST_SKIP() << missing << " is missing";
    }
    WriteHostFile(root_.Path() / "SYSTEM", "TALVEK Systemdiskette\r\n");
    WriteHostFile(root_.Path() / "LANG.DAT", std::string(40000, 'L'));
    ASSERT_TRUE(MakeImage(raw_, 1440));
    ASSERT_TRUE(CopyToImage(raw_, root_.Path() / "SYSTEM", "::/SYSTEM"));
    ASSERT_TRUE(CopyToImage(raw_, root_.Path() / "LANG.DAT", "::/TALVEK/LANG.DAT"));
  }
  fs::path Archived(const std::string& type) {
    const fs::path archived = root_.Path() / ("talvek." + type);
    EXPECT_TRUE(ArchiveImage(raw_, archived, type));
    return archived;
  }

  TemporaryDirectory root_{"archived"};
  const fs::path raw_ = root_.Path() / "talvek.img";
};

struct FormatCase {
  const char* type;
  const char* words;
};
const FormatCase kFormats[] = {
    {"imd", "an ImageDisk file"},
    {"tele", "a TeleDisk file"},
    {"copyqm", "a CopyQM file"},
};

TEST_F(ArchivedImageTest, EachFormatIsTheDisketteOfItsRawImage) {
  std::shared_ptr<const FatImage> raw;
  ASSERT_EQ(DiskImage(raw_).Image(raw), 0);
  for (const FormatCase& c : kFormats) {
    SCOPED_TRACE(c.type);
    const fs::path archived = Archived(c.type);
    const std::string bytes = ReadHostFileOrEmpty(archived);
    EXPECT_EQ(ArchivedFormatOf(bytes), c.words);
    DiskImage disk(archived);
    std::shared_ptr<const FatImage> image;
    if (!LibdskBuilt()) {
      EXPECT_EQ(disk.Image(image), 152);
      EXPECT_EQ(disk.Why(), std::string(c.words) + "; this build has no libdsk");
      continue;
    }
    ASSERT_EQ(disk.Image(image), 0) << disk.Why();
    EXPECT_EQ(Files(*image), Files(*raw));
    // The engine mounts a copy of the raw image, which is no file of the user's.
    EXPECT_NE(disk.File(), archived);
    EXPECT_TRUE(ReadHostFileOrEmpty(disk.File()) == ReadHostFileOrEmpty(raw_));
  }
}

TEST_F(ArchivedImageTest, ADos1DisketteIsReadByItsMediaByte) {
  if (!LibdskBuilt()) GTEST_SKIP() << "this build has no libdsk";
  const fs::path dos1 = root_.Path() / "dos1.img";
  ASSERT_TRUE(MakeDiskette(dos1, 360));
  ASSERT_TRUE(CopyToImage(dos1, root_.Path() / "SYSTEM", "::/SYSTEM"));
  StripBootParameters(dos1);
  const fs::path archived = root_.Path() / "dos1.imd";
  ASSERT_TRUE(ArchiveImage(dos1, archived, "imd", "ibm360"));
  DiskImage disk(archived);
  std::shared_ptr<const FatImage> image;
  ASSERT_EQ(disk.Image(image), 0) << disk.Why();
  EXPECT_EQ(Files(*image).at("SYSTEM"), "TALVEK Systemdiskette\r\n");
}

// libdsk crashes on some damaged files, refuses others: either is a refusal naming the format.
TEST_F(ArchivedImageTest, ADamagedArchiveIsRefusedNamingItsFormat) {
  for (const FormatCase& c : kFormats) {
    const std::string whole = ReadHostFileOrEmpty(Archived(c.type));
    for (int part = 1; part < 16; ++part) {
      SCOPED_TRACE(std::string(c.type) + " cut at " + std::to_string(part) + "/16");
      std::string bytes = whole.substr(0, whole.size() * part / 16);
      // Every other cut also has bytes of its header and its data turned.
      if (part % 2 == 0) {
        for (std::size_t at = 4; at < bytes.size(); at += 37 * part) bytes[at] ^= 0x5A;
      }
      const fs::path damaged = root_.Path() / "damaged";
      WriteHostFile(damaged, bytes);
      DiskImage disk(damaged);
      std::shared_ptr<const FatImage> image;
      if (disk.Image(image) == 0) continue;  // what was lost was no part of the diskette
      EXPECT_EQ(disk.Why().rfind(c.words, 0), 0u) << disk.Why();
    }
  }
}

TEST(UnreadableSectorsTest, AFileOrDirectoryOnAnUnreadableSectorIsAReadFault) {
  if (std::string missing = MissingImageTool(); !missing.empty()) GTEST_SKIP() << missing;
  TemporaryDirectory root("sectors");
  const fs::path raw = root.Path() / "talvek.img";
  WriteHostFile(root.Path() / "A.TXT", std::string(3000, 'a'));
  ASSERT_TRUE(MakeImage(raw, 1440));
  ASSERT_TRUE(CopyToImage(raw, root.Path() / "A.TXT", "::/A.TXT"));
  ASSERT_TRUE(CopyToImage(raw, root.Path() / "A.TXT", "::/B.TXT"));
  ASSERT_TRUE(CopyToImage(raw, root.Path() / "A.TXT", "::/TALVEK/C.TXT"));
  ImagePatch patch(raw);
  const std::string bytes = patch.Bytes();
  const std::uint64_t b_second =
      patch.ClusterOffset(patch.ClusterOf(patch.Entry("B       TXT"))) + 512;
  const std::uint64_t talvek = patch.ClusterOffset(patch.ClusterOf(patch.Entry("TALVEK     ")));
  std::unique_ptr<FatImage> image;
  ASSERT_EQ(FatImage::Parse(bytes, image, nullptr, {{b_second, 512}, {talvek, 512}}), 0);
  const std::vector<FatEntry>* entries = nullptr;
  ASSERT_EQ(image->List(0, entries), 0);
  std::map<std::string, int> codes;
  for (const FatEntry& entry : *entries) {
    std::string contents;
    const std::vector<FatEntry>* below = nullptr;
    codes[entry.name] =
        entry.attribute & 0x10 ? image->List(entry.cluster, below) : image->Read(entry, contents);
  }
  const std::map<std::string, int> expected = {{"A.TXT", 0}, {"B.TXT", 161}, {"TALVEK", 161}};
  EXPECT_EQ(codes, expected);
}

}  // namespace
}  // namespace einricht::testing

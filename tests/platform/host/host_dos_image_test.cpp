// The DOS services on a drive mapped to an image: searches with wildcards and attribute masks,
// reads, every change refused as write-protected, and a new image seen at the next call.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host_dos_fixture.h"
#include "support/fat_images.h"

namespace einricht::testing {
namespace {

namespace fs = std::filesystem;

// Runs the DOS calls against a diskette image that SetUp builds with host tools and maps as drive
// A, while C stays a host directory. The tests ask through DOS and compare with what MakeDiskette
// put in, or with the image file's own bytes. The order in which MakeDiskette copies the files is
// the order the searches expect. Later diskettes are built by the same function and put in the
// place of image_, without a new HostDos.
class HostDosImageTest : public HostDosTest {
 protected:
  void SetUp() override {
    HostDosTest::SetUp();
    // A skip in SetUp keeps the test body from running, so no test meets a HostDos that was never
    // made.
    if (std::string missing = MissingImageTool(); !missing.empty()) {
      GTEST_SKIP() << missing << " is missing (Debian dosfstools and mtools)";
    }
    image_ = Host("talvek.img");
    MakeDiskette(image_, "erste");
    DriveTable drives = Drives();
    // Mapping A again takes the place of the directory that Drives() gave it; the check below
    // makes sure that the table now sees an image.
    drives.Map('A', image_);
    ASSERT_EQ(drives.KindOf('A'), DriveKind::kImage);
    MakeDos(std::move(drives));
  }
  // A diskette whose SYSTEM file holds `mark`.
  void MakeDiskette(const fs::path& image, const std::string& mark) {
    // These host files are only the sources of the copies. TK.EXE has 3000 bytes so that reading
    // it must go beyond one sector: at 512 bytes each, five full ones and 440 bytes more.
    Write("files/SYSTEM", mark);
    Write("files/LIESMICH.TXT", "Bitte lesen\r\n");
    Write("files/TK.EXE", std::string(3000, 'T'));
    Write("files/BRIEF.TXT", "Brief");
    ASSERT_TRUE(MakeImage(image, 1440));
    ASSERT_TRUE(CopyToImage(image, Host("files/SYSTEM"), "::/SYSTEM"));
    ASSERT_TRUE(CopyToImage(image, Host("files/LIESMICH.TXT"), "::/TALVEK/LIESMICH.TXT"));
    ASSERT_TRUE(CopyToImage(image, Host("files/TK.EXE"), "::/TALVEK/TK.EXE"));
    ASSERT_TRUE(CopyToImage(image, Host("files/BRIEF.TXT"), "::/TALVEK/TEXTE/BRIEF.TXT"));
    ASSERT_TRUE(CopyToImage(image, Host("files/BRIEF.TXT"), "::/TALVEK/VERSTECK.TXT"));
    ASSERT_TRUE(CopyToImage(image, Host("files/BRIEF.TXT"), "::/TALVEK/KERN.SYS"));
    ASSERT_TRUE(CopyToImage(image, Host("files/BRIEF.TXT"), "::/TALVEK/FEST.TXT"));
    // The attributes are added to what the copy already set: the searches below expect
    // VERSTECK.TXT with archive and hidden together.
    ASSERT_TRUE(SetImageAttribute(image, "+h", "::/TALVEK/VERSTECK.TXT"));
    ASSERT_TRUE(SetImageAttribute(image, "+s", "::/TALVEK/KERN.SYS"));
    ASSERT_TRUE(SetImageAttribute(image, "+r", "::/TALVEK/FEST.TXT"));
  }

  fs::path image_;
};

TEST_F(HostDosImageTest, SearchesSeeTheEntriesWithTheirAttributesAndMasks) {
  struct SearchCase {
    const char* pattern;
    std::uint8_t mask;
    std::vector<std::string> names;
  };
  const SearchCase cases[] = {
      {"A:\\TALVEK\\*.*", kArchive, {"LIESMICH.TXT", "TK.EXE", "FEST.TXT"}},
      {"A:\\TALVEK\\*.*", kDirectory, {".", "..", "LIESMICH.TXT", "TK.EXE", "TEXTE", "FEST.TXT"}},
      {"A:\\TALVEK\\*.*",
       63,
       {".", "..", "LIESMICH.TXT", "TK.EXE", "TEXTE", "VERSTECK.TXT", "KERN.SYS", "FEST.TXT"}},
      {"A:\\TALVEK\\*.TXT", kHidden, {"LIESMICH.TXT", "VERSTECK.TXT", "FEST.TXT"}},
      {"A:\\TALVEK\\?????.*", kSystem, {"TK.EXE", "TEXTE", "KERN.SYS", "FEST.TXT"}},
      {"a:\\talvek\\texte\\brief.txt", 0, {"BRIEF.TXT"}},
      {"A:\\*.*", 63, {"TALVEK", "SYSTEM", "TALVEK"}},  // the label, then the directory
      {"A:\\SYSTEM", 63, {"SYSTEM"}},
      {"A:\\*", 0, {"SYSTEM"}},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.pattern);
    // The directories show only with their bit, as on a directory drive.
    std::vector<std::string> expected;
    for (const std::string& name : c.names) {
      // Directories are told by name alone, so TEXTE in the row with kSystem is dropped here. The
      // label TALVEK counts as one too and stays only because its row's mask 63 has the directory
      // bit.
      bool directory = name == "." || name == ".." || name == "TEXTE" || name == "TALVEK";
      if (!directory || (c.mask & kDirectory)) expected.push_back(name);
    }
    EXPECT_EQ(NamesOf(c.pattern, c.mask), expected);
  }
  std::vector<Found> found = Search("A:\\TALVEK\\*.*", 63);
  // The count is asserted first because the checks below index the list: 4 is TEXTE, 5
  // VERSTECK.TXT, 6 KERN.SYS and 7 FEST.TXT.
  ASSERT_EQ(found.size(), 8u);
  EXPECT_EQ(found[4].attribute, kDirectory);
  EXPECT_EQ(found[5].attribute, kArchive | kHidden);
  EXPECT_EQ(found[6].attribute, kArchive | kSystem);
  EXPECT_EQ(found[7].attribute, kArchive | kReadOnly);

  int code = -1;
  // A missing directory answers 3, an existing one without a match 18.
  Search("A:\\FEHLT\\*.*", 63, &code);
  EXPECT_EQ(code, 3);
  Search("A:\\TALVEK\\*.BAT", 63, &code);
  EXPECT_EQ(code, 18);
}

// A diskette known by its label needs no file of that name.
TEST_F(HostDosImageTest, TheVolumeLabelIsFoundWhereTheRootHoldsItByMasksWithItsBit) {
  // mkfs.fat puts the label first; mlabel on a diskette without one puts it behind the files.
  const fs::path labelled_later = Host("later.img");
  ASSERT_TRUE(MakeImageWithoutLabel(labelled_later));
  ASSERT_TRUE(CopyToImage(labelled_later, Host("files/BRIEF.TXT"), "::/BRIEF.TXT"));
  ASSERT_TRUE(CopyToImage(labelled_later, Host("files/BRIEF.TXT"), "::/TALVEK/BRIEF.TXT"));
  // The label is set after the copies, so its entry lies behind BRIEF.TXT and TALVEK, and the
  // search of B expects it last.
  ASSERT_TRUE(LabelImage(labelled_later, "SYSTEM"));
  DriveTable drives = Drives();
  drives.Map('A', image_);
  drives.Map('B', labelled_later);
  MakeDos(std::move(drives));

  struct Case {
    const char* pattern;
    std::uint8_t mask;
    std::vector<std::pair<std::string, int>> found;
  };
  // A mask of the label bit alone yields the label and no plain files, so A:\SYSTEM, a file, is
  // not found by it. With other bits beside it the label joins the rest, and A:\TALVEK with 63
  // gives two entries of one name.
  const Case cases[] = {
      {"A:\\*.*", kVolumeLabel, {{"TALVEK", kVolumeLabel}}},
      {"A:\\TALVEK", 63, {{"TALVEK", kVolumeLabel}, {"TALVEK", kDirectory}}},
      {"A:\\TALVEK", kDirectory, {{"TALVEK", kDirectory}}},
      {"a:\\talvek", kVolumeLabel, {{"TALVEK", kVolumeLabel}}},
      {"A:\\SYSTEM", kVolumeLabel, {}},
      {"A:\\TALVEK\\*.*", kVolumeLabel, {}},  // the root alone holds it
      {"B:\\*.*", 63, {{"BRIEF.TXT", kArchive}, {"TALVEK", kDirectory}, {"SYSTEM", kVolumeLabel}}},
      {"B:\\SYSTEM", 63, {{"SYSTEM", kVolumeLabel}}},
      {"B:\\SYSTEM", kHidden | kSystem | kDirectory | kArchive, {}},
      {"B:\\S?ST*", kVolumeLabel, {{"SYSTEM", kVolumeLabel}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " mask " + std::to_string(c.mask));
    int code = -1;
    std::vector<std::pair<std::string, int>> found;
    for (const Found& f : Search(c.pattern, c.mask, &code)) found.emplace_back(f.name, f.attribute);
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(code, c.found.empty() ? 18 : 0);
  }
}

TEST_F(HostDosImageTest, FilesAreReadAndDirectoriesEntered) {
  EXPECT_EQ(ReadThroughDos("A:\\TALVEK\\TK.EXE"), std::string(3000, 'T'));
  EXPECT_EQ(ReadThroughDos("A:\\TALVEK\\FEST.TXT"), "Brief");
  // A missing file answers 2, a missing directory on the way 3, and a directory opened as a file
  // 5.
  EXPECT_EQ(ReadThroughDos("A:\\TALVEK\\FEHLT.TXT"), "<code 2>");
  EXPECT_EQ(ReadThroughDos("A:\\FEHLT\\X.TXT"), "<code 3>");
  EXPECT_EQ(ReadThroughDos("A:\\TALVEK\\TEXTE"), "<code 5>");

  FileHandle handle = -1;
  ASSERT_EQ(dos().OpenFile("A:\\TALVEK\\LIESMICH.TXT", 0x20, handle), 0);
  // The file has 13 bytes. Six skip "Bitte " with its blank, the read takes the five of "lesen",
  // and the line end is what remains.
  ASSERT_EQ(dos().SeekFile(handle, 6), 0);
  std::string part(5, '\0');
  EXPECT_EQ(dos().ReadFile(handle, part.data(), 5), 0);
  EXPECT_EQ(part, "lesen");
  EXPECT_EQ(dos().ReadFile(handle, part.data(), 5), 100);  // two bytes were left
  // A handle opened for reading answers 5 to a write, not the 150 of the write protection.
  EXPECT_EQ(dos().WriteFile(handle, "x", 1), 5);
  EXPECT_EQ(dos().CloseFile(handle), 0);
  EXPECT_EQ(dos().CloseFile(handle), 6);

  ASSERT_EQ(dos().ChangeDirectory("A:\\talvek\\TEXTE"), 0);
  std::string directory;
  ASSERT_EQ(dos().CurrentDirectory(1, directory), 0);
  EXPECT_EQ(directory, "A:\\TALVEK\\TEXTE");
  // The drive alone leaves its directory as it was, so the names without a drive below start in
  // A:\TALVEK\TEXTE.
  ASSERT_EQ(dos().ChangeDirectory("A:"), 0);
  EXPECT_EQ(ReadThroughDos("BRIEF.TXT"), "Brief");
  EXPECT_EQ(ReadThroughDos("..\\FEST.TXT"), "Brief");
  EXPECT_EQ(dos().ChangeDirectory("A:\\TALVEK\\TK.EXE"), 3);
}

TEST_F(HostDosImageTest, EveryChangeIsRefusedAsWriteProtectedAndNothingChanges) {
  // The whole image is kept as bytes, so a change anywhere in it would show at the end, even in a
  // call that was refused.
  const std::string before = Read("talvek.img");
  FileHandle handle = -1;
  EXPECT_EQ(dos().OpenFile("A:\\TALVEK\\TK.EXE", 2, handle), 150);
  EXPECT_EQ(dos().OpenFile("A:\\TALVEK\\FEST.TXT", 1, handle), 5);  // read-only first
  EXPECT_EQ(dos().CreateFile("A:\\TALVEK\\NEU.TXT", handle), 150);
  // The refusal comes at the create and not first at the close, even in the mode that replaces the
  // file only then.
  EXPECT_EQ(dos().CreateFile("A:\\TALVEK\\TK.EXE", handle, CreateMode::kReplaceWhenClosed), 150);
  // A wrong path is reported before the write protection: a missing directory gives 3, not 150.
  EXPECT_EQ(dos().CreateFile("A:\\FEHLT\\NEU.TXT", handle), 3);
  EXPECT_EQ(dos().CreateFile("A:\\TALVEK\\A+B.TXT", handle), 3);  // as on a directory drive
  EXPECT_EQ(dos().DeleteFile("A:\\TALVEK\\A+B.TXT"), 2);
  EXPECT_EQ(dos().DeleteFile("A:\\TALVEK\\TK.EXE"), 150);
  EXPECT_EQ(dos().MakeDirectory("A:\\NEU"), 150);
  EXPECT_EQ(dos().RemoveDirectory("A:\\TALVEK\\TEXTE"), 150);
  // A write-protected diskette reports no free space, however empty it is; -1 is kept for a drive
  // that is not ready.
  EXPECT_EQ(dos().FreeBytes(1), 0);
  EXPECT_EQ(Read("talvek.img"), before);
  EXPECT_TRUE(trace_.Lines().empty());
}

TEST_F(HostDosImageTest, AReplacedImageIsSeenAtTheNextCallAndAMissingOneIsNotReady) {
  EXPECT_EQ(ReadThroughDos("A:\\SYSTEM"), "erste");
  FileHandle open = -1;
  ASSERT_EQ(dos().OpenFile("A:\\TALVEK\\LIESMICH.TXT", 0, open), 0);

  // A new diskette: another file put in its place, as a user copies one over the other.
  MakeDiskette(Host("zweite.img"), "zweite");
  // The rename puts another file under the same name, while the HostDos keeps the drive table it
  // was given at the start.
  fs::rename(Host("zweite.img"), image_);
  EXPECT_EQ(ReadThroughDos("A:\\SYSTEM"), "zweite");
  // A file opened before reads on from the old diskette's contents.
  std::string text(13, '\0');
  EXPECT_EQ(dos().ReadFile(open, text.data(), 13), 0);
  EXPECT_EQ(text, "Bitte lesen\r\n");
  EXPECT_EQ(dos().CloseFile(open), 0);

  // Rewritten in place (same inode, the size kept).
  fs::copy_file(image_, Host("dritte.img"));
  {
    ImagePatch patch(Host("dritte.img"));
    // A directory entry holds its name as eight and three characters filled with blanks and
    // without a dot. Its first cluster leads to the place of the content in the image.
    std::size_t at = patch.ClusterOffset(patch.ClusterOf(patch.Entry("SYSTEM     ")));
    // "dritte" has six letters like "zweite", so the size in the entry stays right and the image
    // keeps its length.
    patch.Bytes().replace(at, 6, "dritte");
    patch.Save();
  }
  WriteHostFile(image_, Read("dritte.img"));
  // Of inode, size and modification time only the time can tell the two apart here, and quick
  // writes may get the same one, so it is moved on by two seconds.
  fs::last_write_time(image_, fs::last_write_time(image_) + std::chrono::seconds(2));
  EXPECT_EQ(ReadThroughDos("A:\\SYSTEM"), "dritte");

  fs::remove(image_);
  int code = -1;
  Search("A:\\SYSTEM", 63, &code);
  EXPECT_EQ(code, 152);
  EXPECT_EQ(dos().FreeBytes(1), -1);
  // Now a file is there again, but its 14 bytes cannot hold a file system: the same answer as for
  // none.
  WriteHostFile(image_, "keine Diskette");
  Search("A:\\SYSTEM", 63, &code);
  EXPECT_EQ(code, 152);

  // What is no regular file in its place is no diskette either, and never hangs nor floods us:
  // a FIFO no one writes, a link to a device of endless zeros.
  fs::remove(image_);
  // The name must be free first, as mkfifo fails on an existing one. Opening a FIFO for reading
  // normally waits for a writer.
  ASSERT_EQ(::mkfifo(image_.c_str(), 0600), 0);
  Search("A:\\SYSTEM", 63, &code);
  EXPECT_EQ(code, 152);
  fs::remove(image_);
  fs::create_symlink("/dev/zero", image_);
  Search("A:\\SYSTEM", 63, &code);
  EXPECT_EQ(code, 152);
}

}  // namespace
}  // namespace einricht::testing

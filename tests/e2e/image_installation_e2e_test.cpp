// Installing from a diskette image by the real binary: the same installation as from the
// diskette's files in a directory, the image untouched; damaged images end with an error; an
// image replaced at the diskette prompt is the new diskette.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "demo/dos_demo_world.h"
#include "e2e/e2e_world.h"
#include "e2e/terminal_fixture.h"
#include "platform/exit_codes.h"
#include "support/dos_programs.h"
#include "support/fat_images.h"
#include "support/host_files.h"
#include "support/loop_devices.h"

namespace einricht::e2e {
namespace {

namespace fs = std::filesystem;

// The runs that are compared within a test get the same keys, so a difference in trace or tree
// comes from where the diskette is read and not from the answers.
const char* const kInstallKeys = "<Return> <Return> <Esc> <Return>";
// Names no --drive: passed alone to world.Run it leaves A: as the world's directory, and FromImage
// puts an image in front of the same arguments.
const std::vector<std::string> kFromDiskette = {"--cd", "A:\\", "--program", "A:\\EINRICHT.EXE"};

// A macro and not a function, because GTEST_SKIP returns from the function it stands in; inside a
// helper it would leave the helper and the test would go on. `missing` lives in the if statement
// alone, so a test can use the name again for its next check.
#define SKIP_WITHOUT_IMAGE_TOOLS()                                           \
  if (std::string missing = testing::MissingImageTool(); !missing.empty()) { \
    GTEST_SKIP() << missing << " is missing (Debian dosfstools and mtools)"; \
  }

// The demo world's diskette as a 1.44 MB image beside the world's drives.
fs::path DemoImage(E2eWorld& world, const std::string& name = "talvek.img") {
  const fs::path image = world.Root() / name;
  // EXPECT and not ASSERT, since ASSERT needs a function that returns void. A failure is recorded,
  // and the path is still returned.
  EXPECT_TRUE(testing::MakeImage(image, 1440));
  // Copies what lies in the directory of A: at this moment. Files meant for the image must be
  // written before the call; later changes to the directory do not reach it.
  EXPECT_TRUE(testing::CopyTreeToImage(image, world.Drive('A')));
  return image;
}

std::vector<std::string> FromImage(const fs::path& image) {
  // The path /tmp/w/talvek.img becomes "--drive", "A=/tmp/w/talvek.img", followed by the common
  // arguments. An archived image or a device node goes the same way.
  std::vector<std::string> arguments = {"--drive", "A=" + image.string()};
  arguments.insert(arguments.end(), kFromDiskette.begin(), kFromDiskette.end());
  return arguments;
}

TEST(ImageInstallationE2eTest, AnImageInstallsAsTheSameFilesInADirectoryAndStaysUnchanged) {
  SKIP_WITHOUT_IMAGE_TOOLS();
  E2eWorld world;
  world.MakeDemoWorld();
  // A hidden and a system file among the program's files are not for copying.
  world.WriteFile('A', "TALVEK/GEHEIM.TXT", "versteckt");
  world.WriteFile('A', "TALVEK/KERN.SYS", "System");
  // DOS attribute bits: 0x22 is archive (0x20) with hidden (0x02), 0x24 is archive with system
  // (0x04). The result is kept and not asserted, so that the runs still take place and the check
  // further down can name the cause.
  const bool attributes =
      testing::SetDosAttributes(world.Drive('A') / "TALVEK/GEHEIM.TXT", "0x22") &&
      testing::SetDosAttributes(world.Drive('A') / "TALVEK/KERN.SYS", "0x24");
  const fs::path image = DemoImage(world);
  // The image holds attributes in its own directory entries, so they are set there separately.
  // "::" is the mtools notation for the root of the image.
  ASSERT_TRUE(testing::SetImageAttribute(image, "+h", "::/TALVEK/GEHEIM.TXT"));
  ASSERT_TRUE(testing::SetImageAttribute(image, "+s", "::/TALVEK/KERN.SYS"));
  // Read after the attributes are set and before the runs, so that the comparison at the end sees
  // nothing but what the program did.
  const std::string image_bytes = testing::ReadHostFileOrEmpty(image);

  const RunResult from_directory = world.Run(kInstallKeys, kFromDiskette);
  ASSERT_EQ(from_directory.exit_code, kExitFinished)
      << from_directory.TraceText() << from_directory.output;
  // Snapshot reads the directory that C: is mapped to now, so it has to come before the drive is
  // mapped elsewhere.
  const TreeSnapshot directory_tree = world.Snapshot('C');
  // The second run needs a C: of its own. On the first one it would meet the TALVEK directory just
  // installed, and the two would no longer be comparable as fresh installations.
  world.MapDrive('C', "C2");
  const RunResult from_image = world.Run(kInstallKeys, FromImage(image));
  ASSERT_EQ(from_image.exit_code, kExitFinished) << from_image.TraceText() << from_image.output;
  const TreeSnapshot image_tree = world.Snapshot('C');

  EXPECT_EQ(image_tree, directory_tree);
  // Equal trees alone would also pass if both runs copied too little or both copied the hidden and
  // system files, so some names are checked on their own.
  EXPECT_TRUE(image_tree.count("TALVEK/FONTS/BILD.SCR"));
  EXPECT_TRUE(image_tree.count("TALVEK/LIESMICH.TXT"));
  EXPECT_FALSE(image_tree.count("TALVEK/KERN.SYS"));
  EXPECT_FALSE(image_tree.count("TALVEK/GEHEIM.TXT"));
  // Without the attributes the directory run copies the hidden file and the trees differ. This
  // adds the reason to that failure; it is not a skip.
  if (!attributes) {
    ADD_FAILURE() << "no extended attributes here: the directory run copied GEHEIM.TXT";
  }
  // Equal traces also mean that nothing in them may depend on the host path or on the kind of
  // drive.
  EXPECT_EQ(from_image.trace, from_directory.trace);
  for (int row = 1; row <= 3; ++row) {
    EXPECT_EQ(from_image.Last().RowText(row), from_directory.Last().RowText(row));
  }
  EXPECT_EQ(from_image.Last().RowText(1), "Das System ist fertig installiert!");
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both strings on a failure, here 1440
  // KB of binary data each.
  EXPECT_TRUE(testing::ReadHostFileOrEmpty(image) == image_bytes) << "the image changed";
}

// The same diskette kept by a preservation tool installs as its raw image does.
TEST(ImageInstallationE2eTest, AnArchivedImageInstallsAsItsRawImage) {
  SKIP_WITHOUT_IMAGE_TOOLS();
  if (std::string missing = testing::MissingArchiveTool(); !missing.empty())
    GTEST_SKIP() << missing;
  E2eWorld world;
  world.MakeDemoWorld();
  const fs::path image = DemoImage(world);
  const RunResult from_raw = world.Run(kInstallKeys, FromImage(image));
  ASSERT_EQ(from_raw.exit_code, kExitFinished) << from_raw.TraceText() << from_raw.output;
  const TreeSnapshot raw_tree = world.Snapshot('C');
  int run = 0;
  // The word serves twice, as the type given to ArchiveImage and as the file's extension, as in
  // talvek.imd.
  for (const char* type : {"imd", "tele", "copyqm"}) {
    SCOPED_TRACE(type);
    const fs::path archived = world.Root() / (std::string("talvek.") + type);
    ASSERT_TRUE(testing::ArchiveImage(image, archived, type));
    // Gives C1, C2 and C3 in turn. The raw run used the world's first C:, whose tree was saved
    // before the loop.
    world.MapDrive('C', "C" + std::to_string(++run));
    const RunResult result = world.Run(kInstallKeys, FromImage(archived));
    ASSERT_EQ(result.exit_code, kExitFinished) << result.TraceText() << result.output;
    EXPECT_EQ(world.Snapshot('C'), raw_tree);
    EXPECT_EQ(result.trace, from_raw.trace);
    EXPECT_EQ(result.Last().RowText(1), "Das System ist fertig installiert!");
  }
}

// A diskette in a drive (a read-only loop device, as a USB floppy drive appears) installs as
// its image does; a drive without a diskette is the prompt, not a wrong drive.
TEST(ImageInstallationE2eTest, ADisketteInADriveInstallsAsItsImage) {
  SKIP_WITHOUT_IMAGE_TOOLS();
  if (std::string missing = testing::MissingLoopDevices(); !missing.empty())
    GTEST_SKIP() << missing;
  E2eWorld world;
  world.MakeDemoWorld();
  const fs::path image = DemoImage(world);
  const RunResult from_image = world.Run(kInstallKeys, FromImage(image));
  ASSERT_EQ(from_image.exit_code, kExitFinished) << from_image.TraceText() << from_image.output;
  const TreeSnapshot image_tree = world.Snapshot('C');

  // Path() is the device node, which goes to --drive just as an image file does. An empty path
  // means that no device was attached.
  testing::LoopDevice drive(image);
  ASSERT_FALSE(drive.Path().empty());
  world.MapDrive('C', "C2");
  const RunResult from_drive = world.Run(kInstallKeys, FromImage(drive.Path()));
  ASSERT_EQ(from_drive.exit_code, kExitFinished) << from_drive.TraceText() << from_drive.output;
  EXPECT_EQ(world.Snapshot('C'), image_tree);
  EXPECT_EQ(from_drive.trace, from_image.trace);
  EXPECT_EQ(from_drive.Last().RowText(1), "Das System ist fertig installiert!");

  // The node's name stays valid as an argument, but there is no longer a medium behind it.
  ASSERT_TRUE(drive.Detach());
  world.MapDrive('C', "C3");
  const RunResult empty = world.Run(kInstallKeys, FromImage(drive.Path()));
  // 65 is the code of a run whose key script has run out. The keys suffice for an installation
  // without a prompt; the prompt needs one more, so the run ends there with the prompt on its last
  // screen.
  EXPECT_EQ(empty.exit_code, 65) << empty.TraceText() << empty.output;
  EXPECT_EQ(empty.Last().RowText(1), "Bitte legen Sie Diskette SYSTEM in das Diskettenlaufwerk A.");
}

struct DamagedImage {
  const char* name;
  // Works on the image held in memory; the file changes when the patch is saved.
  std::function<void(testing::ImagePatch&)> damage;
  const char* error;  // in the screen's first row, or else in the output
};

TEST(ImageInstallationE2eTest, ADamagedImageEndsWithAnErrorAndExitOne) {
  SKIP_WITHOUT_IMAGE_TOOLS();
  // The damages lie at different depths: the boot sector, the length of the file, the cluster
  // chain, the directory tree and a single name. Entries are looked up by their 11 bytes as FAT
  // stores them, eight for the name and three for the extension, padded with blanks and without a
  // dot. A chain entry of 0 marks a free cluster, which no file may run into.
  const DamagedImage cases[] = {
      {"not FAT", [](testing::ImagePatch& p) { p.Bytes().replace(0, 64, std::string(64, '\0')); },
       "is no FAT12 or FAT16 image"},
      {"truncated",
       [](testing::ImagePatch& p) {
         // Cuts the file where TALVEK's first cluster begins. The boot sector, the FAT and the
         // root directory lie before it and stay whole, so the image is still recognised and the
         // error comes when the directory is read.
         p.Bytes().resize(p.ClusterOffset(p.ClusterOf(p.Entry("TALVEK     "))));
       },
       "Fehler:Lesefehler"},
      {"a broken chain",
       [](testing::ImagePatch& p) { p.SetNext(p.ClusterOf(p.Entry("TK      EXE")), 0); },
       "Fehler:Lesefehler"},
      {"a looping chain",
       [](testing::ImagePatch& p) {
         // With a chain a, b, c the entry of b is set back to a, so a reader goes a, b, a, b and
         // never meets the end mark. The file must have at least two clusters for this.
         std::uint32_t first = p.ClusterOf(p.Entry("TK      EXE"));
         p.SetNext(p.Next(first), first);
       },
       "Fehler:Lesefehler"},
      {"a directory that contains itself",
       [](testing::ImagePatch& p) {
         // HANDBUCH now starts at the cluster of TEXTE, so entering it lists TEXTE once more.
         // Lying inside TEXTE, it would lead a walk without a check down through HANDBUCH into
         // HANDBUCH without end.
         p.SetCluster(p.Entry("HANDBUCH   "), p.ClusterOf(p.Entry("TEXTE      ")));
       },
       "Fehler:Lesefehler"},
      {"a name with a control character",
       [](testing::ImagePatch& p) { p.Bytes()[p.Entry("SYS     EXE") + 1] = '\x07'; },
       "Fehler:Lesefehler"},
  };
  for (const DamagedImage& c : cases) {
    SCOPED_TRACE(c.name);
    // A new world for each case gives an undamaged diskette and an empty C:, so no case inherits
    // anything from the one before.
    E2eWorld world;
    world.MakeDemoWorld();
    const fs::path image = DemoImage(world);
    testing::ImagePatch patch(image);
    c.damage(patch);
    // Has to come before the run, which reads the file and not the patch.
    patch.Save();
    const RunResult result = world.Run(kInstallKeys, FromImage(image));
    EXPECT_EQ(result.exit_code, kExitFailed) << result.TraceText() << result.output;
    // On the screen the text must be the whole first row, whereas in the output it may be part of
    // a longer line.
    const bool shown =
        result.Last().RowText(1) == c.error || result.output.find(c.error) != std::string::npos;
    EXPECT_TRUE(shown) << "screen: " << result.Last().RowText(1) << "\noutput: " << result.output;
  }
}

// Real diskettes are known by their volume label; a copy made file by file gets it back by
// --label.
TEST(ImageInstallationE2eTest, ADisketteKnownByItsLabelInstallsWithoutAPrompt) {
  SKIP_WITHOUT_IMAGE_TOOLS();
  E2eWorld world;
  world.MakeDemoWorld();
  // The reference run, with the file SYSTEM still on the diskette to identify it.
  const RunResult with_file = world.Run(kInstallKeys, kFromDiskette);
  ASSERT_EQ(with_file.exit_code, 0) << with_file.TraceText() << with_file.output;
  const TreeSnapshot installed = world.Snapshot('C');

  // From here on no file identifies the diskette, neither in the directory nor in the image copied
  // from it below, so a label has to do it.
  fs::remove(world.Drive('A') / "SYSTEM");
  const fs::path image = world.Root() / "label.img";
  // The -n option of mkfs.fat writes the volume label.
  ASSERT_TRUE(testing::MakeImage(image, 1440, {"-n", "SYSTEM"}));
  ASSERT_TRUE(testing::CopyTreeToImage(image, world.Drive('A')));
  std::vector<std::string> labelled = {"--label", "A=SYSTEM"};
  labelled.insert(labelled.end(), kFromDiskette.begin(), kFromDiskette.end());
  const std::pair<const char*, std::vector<std::string>> runs[] = {
      {"an image labelled SYSTEM", FromImage(image)},
      {"a directory given the label", labelled},
  };
  int run = 0;
  for (const auto& [name, arguments] : runs) {
    SCOPED_TRACE(name);
    world.MapDrive('C', "C" + std::to_string(++run));
    const RunResult result = world.Run(kInstallKeys, arguments);
    ASSERT_EQ(result.exit_code, 0) << result.TraceText() << result.output;
    // An equal trace shows that the label was accepted without any additional question or step.
    EXPECT_EQ(result.trace, with_file.trace);
    EXPECT_EQ(world.Snapshot('C'), installed);
    EXPECT_EQ(result.Last().RowText(1), "Das System ist fertig installiert!");
  }
  // Without the label the directory is the wrong diskette.
  world.MapDrive('C', "C3");
  // The same directory as in the labelled run, without --label: the prompt finds no key left in
  // the script, hence 65.
  const RunResult unlabelled = world.Run(kInstallKeys, kFromDiskette);
  EXPECT_EQ(unlabelled.exit_code, 65) << unlabelled.TraceText();
  EXPECT_EQ(unlabelled.Last().RowText(1),
            "Bitte legen Sie Diskette SYSTEM in das Diskettenlaufwerk A.");
}

// DOS children see the image as their drive A, through a private copy mounted in the engine.
TEST(ImageInstallationE2eTest, TheDosWorldInstallsFromAnImageAsFromItsDirectory) {
  SKIP_WITHOUT_IMAGE_TOOLS();
  SKIP_WITHOUT_DOS();
  E2eWorld world;
  std::string error;
  ASSERT_TRUE(CreateDosDemoWorld(world.Root(), testing::DosProgramsDirectory(), error)) << error;
  world.MapDrive('A', "A");
  world.MapDrive('C', "C");
  const fs::path image = DemoImage(world);
  const std::string image_bytes = testing::ReadHostFileOrEmpty(image);

  const RunResult from_directory = world.Run(kInstallKeys, kFromDiskette);
  ASSERT_EQ(from_directory.exit_code, kExitFinished)
      << from_directory.TraceText() << from_directory.output;
  world.MapDrive('C', "C2");
  const RunResult from_image = world.Run(kInstallKeys, FromImage(image));
  ASSERT_EQ(from_image.exit_code, kExitFinished) << from_image.TraceText() << from_image.output;

  // Snapshot follows the current mapping, so C: goes back to the first run's directory and then to
  // the second's.
  world.MapDrive('C', "C");
  const TreeSnapshot directory_tree = world.Snapshot('C');
  world.MapDrive('C', "C2");
  EXPECT_EQ(world.Snapshot('C'), directory_tree);
  EXPECT_TRUE(directory_tree.count("TALVEK/FONTS/BILD.SCR"));
  EXPECT_EQ(from_image.trace, from_directory.trace);
  EXPECT_EQ(from_image.TraceStarting("run ").size(), 8u) << from_image.TraceText();
  // The last five characters are enough to tell the codes apart: a line ending in " -> 0" gives
  // exactly that, one ending in " -> 10" gives "-> 10".
  for (const std::string& run : from_image.TraceStarting("run "))
    EXPECT_EQ(run.substr(run.size() - 5), " -> 0") << run;
  EXPECT_EQ(from_image.Last().RowText(1), "Das System ist fertig installiert!");
  EXPECT_TRUE(testing::ReadHostFileOrEmpty(image) == image_bytes) << "the image changed";
}

// Started from the diskette, the add-printer mode runs the tools that lie beside the setup: on
// the image, run from the engine's copy of it.
TEST(ImageInstallationE2eTest, TheAddPrinterModeFromAnImageRunsItsDosToolsThere) {
  SKIP_WITHOUT_IMAGE_TOOLS();
  SKIP_WITHOUT_DOS();
  E2eWorld world;
  world.MakeDosDemoWorld(testing::DosProgramsDirectory());
  // Installs from the directory first, because the add-printer run below starts in the C:\TALVEK
  // that this leaves behind. C: is therefore not mapped anew in between.
  const RunResult fresh = world.Run("<Return> <Up> <Return> <Esc> <Return>", kFromDiskette);
  ASSERT_EQ(fresh.exit_code, 0) << fresh.TraceText() << fresh.output;
  // The length is given because the second byte is a NUL; built from the literal alone, the string
  // would end after the first byte.
  world.WriteFile('A', "PRI_FLAG.DAT", std::string("\x80\0", 2));
  // COM programs under EXE names: DOS goes by the signature at the start of the file and not by
  // the extension.
  world.WriteFile('A', "ANLAGE.EXE", testing::DosProgram("ANLAGE.COM"));
  world.WriteFile('A', "TYPSTART.EXE", testing::DosProgram("TYPSTART.COM"));
  const fs::path image = DemoImage(world);
  const std::string image_bytes = testing::ReadHostFileOrEmpty(image);

  const RunResult added = world.Run(
      "<F1> <Return> <Esc> <Space> <Esc>",
      {"--drive", "A=" + image.string(), "--cd", "C:\\TALVEK", "--program", "A:\\EINRICHT.EXE"});
  ASSERT_EQ(added.exit_code, 0) << added.TraceText() << added.output;
  // The whole list is compared, so an additional run, a missing one or another order fails as
  // well.
  const std::vector<std::string> runs = {
      "run C:\\TALVEK\\FONTS\\PACK.EXE \"\" in C:\\TALVEK\\FONTS -> 0",
      "run A:\\anlage.exe \" /printer 1000001\" in C:\\TALVEK\\FONTS -> 0",
      "run A:\\typstart.exe \"\" in A:\\ -> 0",  // in its own directory, on the image
  };
  EXPECT_EQ(added.TraceStarting("run "), runs) << added.TraceText();
  // The log lies in FONTS because the tool ran with that as its current directory, though its
  // program is on A:. The leading blank belongs to the arguments as they were passed.
  EXPECT_EQ(world.ReadFile('C', "TALVEK/FONTS/ANLAGE.LOG"), " /printer 1000001\r\n");
  EXPECT_EQ(added.Last().RowText(1), "Die Schriften sind fertig installiert!");
  EXPECT_TRUE(testing::ReadHostFileOrEmpty(image) == image_bytes) << "the image changed";
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class ImagePromptE2eTest : public TerminalE2eTest {};

TEST_F(ImagePromptE2eTest, AnImageReplacedAtTheDiskettePromptIsTheNewDiskette) {
  SKIP_WITHOUT_IMAGE_TOOLS();
  const fs::path image = Root() / "a.img";
  const fs::path right = Root() / "talvek.img";
  ASSERT_TRUE(testing::MakeImage(image, 1440));
  testing::WriteHostFile(Root() / "ANDERE", "eine andere Diskette");
  ASSERT_TRUE(testing::CopyToImage(image, Root() / "ANDERE", "::/ANDERE"));
  ASSERT_TRUE(testing::MakeImage(right, 1440));
  ASSERT_TRUE(testing::CopyTreeToImage(right, Demo() / "A"));

  std::vector<std::string> arguments = {"--drive", "A=" + image.string()};
  arguments.insert(arguments.end(), kFromDiskette.begin(), kFromDiskette.end());
  auto pane = Start(testing::PaneOptions(), arguments);
  Drive(*pane, InstallSteps());
  ASSERT_TRUE(pane->Shows("Bitte legen Sie Diskette SYSTEM in das Diskettenlaufwerk A."))
      << pane->Capture();
  // Both files lie in the same directory, so the rename replaces a.img in one step. The path then
  // leads to another file, and a program that went on reading through the old open file would
  // still see the wrong diskette.
  fs::rename(right, image);
  ASSERT_TRUE(pane->SendKeys({"Enter"}));
  ASSERT_TRUE(pane->Shows("Das System ist fertig installiert!")) << pane->Capture();
  EXPECT_EQ(pane->Finish(), kExitFinished);
  EXPECT_TRUE(fs::exists(Demo() / "C/TALVEK/FONTS/BILD.SCR"));
}

// The diskette changed in its drive at the prompt (the loop device detached and attached again
// under its name to the next diskette's image) is the new one.
TEST_F(ImagePromptE2eTest, ADisketteChangedInItsDriveAtThePromptIsSeen) {
  SKIP_WITHOUT_IMAGE_TOOLS();
  if (std::string missing = testing::MissingLoopDevices(); !missing.empty())
    GTEST_SKIP() << missing;
  const fs::path other = Root() / "a.img";
  const fs::path right = Root() / "talvek.img";
  ASSERT_TRUE(testing::MakeImage(other, 1440));
  testing::WriteHostFile(Root() / "ANDERE", "eine andere Diskette");
  ASSERT_TRUE(testing::CopyToImage(other, Root() / "ANDERE", "::/ANDERE"));
  ASSERT_TRUE(testing::MakeImage(right, 1440));
  ASSERT_TRUE(testing::CopyTreeToImage(right, Demo() / "A"));
  // Declared before the pane and so destroyed after it, even when an ASSERT leaves the test early.
  testing::LoopDevice drive(other);
  ASSERT_FALSE(drive.Path().empty());

  std::vector<std::string> arguments = {"--drive", "A=" + drive.Path().string()};
  arguments.insert(arguments.end(), kFromDiskette.begin(), kFromDiskette.end());
  auto pane = Start(testing::PaneOptions(), arguments);
  Drive(*pane, InstallSteps());
  ASSERT_TRUE(pane->Shows("Bitte legen Sie Diskette SYSTEM in das Diskettenlaufwerk A."))
      << pane->Capture();
  // The program waits at the prompt while the drive is empty; Enter is sent after the next
  // diskette is attached. The device must come back under the same name, since the program was
  // started with that path.
  ASSERT_TRUE(drive.Detach());
  ASSERT_TRUE(drive.Attach(right));
  ASSERT_TRUE(pane->SendKeys({"Enter"}));
  ASSERT_TRUE(pane->Shows("Das System ist fertig installiert!")) << pane->Capture();
  EXPECT_EQ(pane->Finish(), kExitFinished);
  EXPECT_TRUE(fs::exists(Demo() / "C/TALVEK/FONTS/BILD.SCR"));
}

}  // namespace
}  // namespace einricht::e2e

// The font step against real archives: the passes each printer set takes, the paths the fonts
// are written to, the transfers, the refusal of damaged archives, a failed write keeping the
// old font, and the whole step with a real PACK.EXE made by mkpack.
#include "steps/fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "font_archive_writer.h"
#include "services/endings.h"
#include "services/recording_dos.h"
#include "shared/console_writes.h"
#include "shared/program_state.h"
#include "support/dos_wrapper.h"
#include "support/host_files.h"
#include "support/test_world.h"
#include "support/tmux_pane.h"

namespace einricht {
namespace {

using testing::RecordingDos;
using testing::TestWorld;
using testing::WorldOptions;
using tools::PackContents;
using tools::PackEntry;

// Checks how fonts are taken out of PACK.DAT, from a single pass up to the whole step. Most tests
// build an archive in memory, put it in the target directory and run ExtractFontsForPrinters,
// which makes one pass per font kind and refuses a damaged archive before it writes anything. The
// files on the drives, the trace of created files and screen row 24 tell the outcome. Wrapped Dos
// objects record the transfers or make one fail, and the last tests let a real PACK.EXE deliver an
// archive made by mkpack.
constexpr const char* kTarget = "C:\\TALVEK\\FONTS\\";
// The directory the fonts had when the archive was made. It has 11 characters and kTarget has 16,
// so replacing one by the other makes a path five longer.
constexpr const char* kBase = "C:\\X\\FONTS\\";

PrinterSet SetOf(std::initializer_list<PrinterType> types) {
  PrinterSet set;
  for (PrinterType type : types) set.Add(type);
  return set;
}

// Fills a font with bytes that show up lost or swapped blocks. i * 13 alone would repeat after 256
// bytes; i / 253 shifts it, so with seed 1 byte 0 is 1 but byte 256 is 2.
std::string Pattern(std::size_t size, int seed = 1) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>((i * 13 + seed + i / 253) & 0xFF);
  return bytes;
}

// A failed build marks the test as failed but does not stop it, so the returned bytes may then be
// incomplete.
std::string ArchiveBytes(const PackContents& contents) {
  std::string bytes, error;
  EXPECT_TRUE(tools::BuildFontArchive(contents, bytes, error)) << error;
  return bytes;
}

void PutArchive(TestWorld& world, const PackContents& contents) {
  world.WriteFile('C', "TALVEK/FONTS/PACK.DAT", ArchiveBytes(contents));
}

// Every file and directory below a drive, with the files' sizes and content hashes.
std::map<std::string, std::string> Snapshot(const TestWorld& world, char drive) {
  std::map<std::string, std::string> tree;
  // Size and hash stand in for the content, which keeps a failure's output short when fonts are
  // large.
  auto summary = [](const std::string& content) {
    return std::to_string(content.size()) + " bytes #" +
           std::to_string(std::hash<std::string>{}(content));
  };
  const std::filesystem::path root = world.Drive(drive);
  for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
    const std::string relative = std::filesystem::relative(item.path(), root).string();
    // Directories are entered too, so an empty one left behind by a refused archive counts as a
    // change.
    tree[relative] = item.is_directory() ? "<dir>" : summary(*world.ReadFile(drive, relative));
  }
  return tree;
}

// Reads the created paths from the trace in the order they were made. The prefix "create " has 7
// characters, so the path starts at index 7.
std::vector<std::string> CreatedFiles(const TestWorld& world) {
  std::vector<std::string> created;
  for (const std::string& line : world.TraceLines())
    if (line.rfind("create ", 0) == 0) created.push_back(line.substr(7));
  return created;
}

// The archive is refused with the clear message, and nothing on either drive changes. The
// target holds the font of an earlier installation and what `files` and `directories` name.
void ExpectRefusedWithNothingWritten(const std::string& what, const PackContents& contents,
                                     const std::vector<std::string>& files = {},
                                     const std::vector<std::string>& directories = {}) {
  TestWorld world;
  // The font of the earlier installation has the same name as the sound entry in many cases, so
  // writing that entry too early would change it.
  world.WriteFile('C', "TALVEK/FONTS/A.SCR", "ALT");
  for (const std::string& file : files) world.WriteFile('C', "TALVEK/FONTS/" + file, "da");
  for (const std::string& directory : directories)
    std::filesystem::create_directories(world.Drive('C') / "TALVEK/FONTS" / directory);
  PutArchive(world, contents);
  // Taken after the files and the archive are in place, so a difference can only come from the
  // run.
  const auto drive_a = Snapshot(world, 'A');
  const auto drive_c = Snapshot(world, 'C');

  // Printers 1, 2 and 3 together need all four passes, so damage in an entry of any font kind is
  // met.
  EXPECT_EQ(world.Run([&] { ExtractFontsForPrinters(kTarget, SetOf({1, 2, 3})); }), 1) << what;
  EXPECT_EQ(Snapshot(world, 'C'), drive_c) << what;
  EXPECT_EQ(Snapshot(world, 'A'), drive_a) << what;
  // Also catches a file that was created and deleted again, which the snapshots cannot show.
  EXPECT_TRUE(CreatedFiles(world).empty()) << what;
  EXPECT_EQ(world.RowText(24).rfind("Das Schriftenarchiv ", 0), 0u)
      << what << ": " << world.RowText(24);
  EXPECT_NE(world.RowText(24).find("ist beschädigt!"), std::string::npos) << what;
  EXPECT_EQ(world.RowText(22), "Die Installation wird abgebrochen!") << what;
  // Ending the program must release the buffers as well, not only a normal return.
  EXPECT_EQ(world.heap().Held(), 0) << what;
}

TEST(ExtractFontsForPrintersTest, PassesFollowThePrinterSet) {
  struct Case {
    PrinterSet printers;
    std::vector<std::string> created;
  };
  const std::string t = kTarget;
  // The .SCR pass runs even for an empty set. Printers 1 and 4 add .09P, 2 adds .24P, 3 and 7 add
  // .LAS, and 5 and 6 together add the last two. Two printers that need the same kind do not cause
  // a second pass.
  const Case cases[] = {
      {SetOf({}), {t + "A.SCR"}},
      {SetOf({7}), {t + "A.SCR", t + "D.LAS"}},
      {SetOf({1, 2}), {t + "A.SCR", t + "B.09P", t + "C.24P"}},
      {SetOf({1, 2, 3}), {t + "A.SCR", t + "B.09P", t + "C.24P", t + "D.LAS"}},
      {SetOf({4}), {t + "A.SCR", t + "B.09P"}},
      {SetOf({5, 6}), {t + "A.SCR", t + "C.24P", t + "D.LAS"}},
  };
  // Listed against the order of the passes, with a small-letter extension no pass takes.
  PackContents contents{.base_path = kBase};
  // Each font holds its own name as data, so the check below can tell that the right bytes reached
  // the right file.
  for (const char* name : {"D.LAS", "C.24P", "B.09P", "E.scr", "A.SCR"})
    contents.entries.push_back({.path = std::string(kBase) + name, .data = name});
  for (const Case& c : cases) {
    TestWorld world;
    PutArchive(world, contents);
    EXPECT_EQ(world.Run([&] { ExtractFontsForPrinters(kTarget, c.printers); }), std::nullopt)
        << PrinterFlagString(c.printers);
    // Compares the order as well: the passes decide it, not the position in the archive.
    EXPECT_EQ(CreatedFiles(world), c.created) << PrinterFlagString(c.printers);
    for (const std::string& path : c.created) {
      const std::string name = path.substr(t.size());
      EXPECT_EQ(world.ReadFile('C', "TALVEK/FONTS/" + name), name);
    }
    EXPECT_EQ(world.heap().Held(), 0);
  }
}

TEST(ExtractFontFilesTest, OutputPathsReplaceTheBasePathAndCollapseBackslashes) {
  struct Case {
    const char* base;
    const char* stored;
    const char* written;  // relative to drive C
    const char* shown;    // row 20
  };
  // In the second case the base has no closing backslash, so the replacement first gives
  // "C:\TALVEK\FONTS\\SUB\A.SCR", and the doubled backslash must shrink to one. An empty base, or
  // one that does not occur in the stored path, leaves the path as it is.
  const Case cases[] = {
      {kBase, "C:\\X\\FONTS\\A.SCR", "TALVEK/FONTS/A.SCR", "C:\\TALVEK\\FONTS\\A.SCR"},
      {"C:\\X\\FONTS", "C:\\X\\FONTS\\SUB\\A.SCR", "TALVEK/FONTS/SUB/A.SCR",
       "C:\\TALVEK\\FONTS\\SUB\\A.SCR"},
      {"", "C:\\TALVEK\\FONTS\\A.SCR", "TALVEK/FONTS/A.SCR", "C:\\TALVEK\\FONTS\\A.SCR"},
      {"C:\\Q\\", "C:\\TALVEK\\FONTS\\A.SCR", "TALVEK/FONTS/A.SCR", "C:\\TALVEK\\FONTS\\A.SCR"},
      {kBase, "C:\\X\\FONTS\\TIEF\\ER\\A.SCR", "TALVEK/FONTS/TIEF/ER/A.SCR",
       "C:\\TALVEK\\FONTS\\TIEF\\ER\\A.SCR"},
  };
  for (const Case& c : cases) {
    TestWorld world;
    world.WriteFile('C', "TALVEK/FONTS/.keep", "");
    PutArchive(world,
               PackContents{.base_path = c.base, .entries = {{.path = c.stored, .data = "F"}}});
    // Fills the row beforehand, so a shorter path written without blanking the rest would leave #
    // signs behind it.
    WriteAt(1, 20, std::string(70, '#'));
    EXPECT_EQ(world.Run([] { ExtractFontsForPrinters(kTarget, PrinterSet{}); }), std::nullopt)
        << c.stored;
    EXPECT_EQ(world.ReadFile('C', c.written), "F") << c.stored;
    EXPECT_EQ(world.RowText(20), c.shown) << c.stored;
  }
}

TEST(ExtractFontFilesTest, TransfersInBlocksOf65000Bytes) {
  struct Case {
    std::size_t size;
    std::vector<std::uint32_t> reads;
  };
  // A transfer goes on until a block is shorter than 65000. A size that divides evenly therefore
  // ends with a read of 0, and an empty font makes just that one read; 200000 is three full blocks
  // and 5000.
  const Case cases[] = {
      {0, {0}},
      {1, {1}},
      {65000, {65000, 0}},
      {65001, {65000, 1}},
      {130000, {65000, 65000, 0}},
      {200000, {65000, 65000, 65000, 5000}},
  };
  for (const Case& c : cases) {
    TestWorld world;
    const std::string content = Pattern(c.size);
    PutArchive(world,
               PackContents{.base_path = kBase,
                            .entries = {{.path = std::string(kBase) + "F.SCR", .data = content}}});
    // Installs itself after the archive was written, so it sees only what the extraction asks for.
    RecordingDos dos(world.dos());
    EXPECT_EQ(world.Run([] { ExtractFontFiles(kTarget, ".SCR"); }), std::nullopt) << c.size;
    // The header is read whole first: the entry area, the count, the base path.
    ASSERT_GE(dos.reads.size(), 3u);
    // Together 65554 bytes. The entry area has room for 744 entries of 88 bytes, since 744 * 88 =
    // 65472, and the same 744 is the highest count accepted.
    EXPECT_EQ(std::vector<std::uint32_t>(dos.reads.begin(), dos.reads.begin() + 3),
              (std::vector<std::uint32_t>{65472, 2, 80}));
    EXPECT_EQ(std::vector<std::uint32_t>(dos.reads.begin() + 3, dos.reads.end()), c.reads)
        << c.size;
    EXPECT_EQ(world.ReadFile('C', "TALVEK/FONTS/F.SCR"), content) << c.size;
    EXPECT_EQ(dos.open_modes, std::vector<std::uint8_t>{0}) << "the archive is only read";
  }
}

// The archive holds two entries in both rounds and only its count field differs. Anything past
// that count must be ignored, even if it looks sound.
TEST(ExtractFontFilesTest, EntriesPastTheCountAreNotLookedAt) {
  for (int count : {0, 1}) {
    TestWorld world;
    PutArchive(world, PackContents{.base_path = kBase,
                                   .entries = {{.path = std::string(kBase) + "A.SCR", .data = "A"},
                                               {.path = std::string(kBase) + "B.SCR", .data = "B"}},
                                   .count = static_cast<std::uint16_t>(count)});
    const auto before = Snapshot(world, 'C');
    EXPECT_EQ(world.Run([] { ExtractFontsForPrinters(kTarget, SetOf({1, 2, 3})); }), std::nullopt);
    EXPECT_EQ(CreatedFiles(world).size(), static_cast<std::size_t>(count));
    EXPECT_FALSE(world.ReadFile('C', "TALVEK/FONTS/B.SCR").has_value());
    if (count == 0) {
      EXPECT_EQ(Snapshot(world, 'C'), before);
    }
  }
}

TEST(ExtractFontFilesTest, ArchiveShorterThanItsHeaderEndsTheProgram) {
  TestWorld world;
  // One byte less than the 65554 of the header, so the last of its three reads comes up short.
  world.WriteFile('C', "TALVEK/FONTS/PACK.DAT", std::string(65553, '\0'));
  EXPECT_EQ(world.Run([] { ExtractFontsForPrinters(kTarget, PrinterSet{}); }), 1);
  EXPECT_EQ(world.RowText(24).rfind("Fehler:", 0), 0u) << world.RowText(24);
}

// The directory exists and only the archive is absent, so the message has to name PACK.DAT.
TEST(ExtractFontsForPrintersTest, MissingArchiveEndsTheProgramNamingIt) {
  TestWorld world;
  world.WriteFile('C', "TALVEK/FONTS/.keep", "");
  EXPECT_EQ(world.Run([] { ExtractFontsForPrinters(kTarget, PrinterSet{}); }), 1);
  EXPECT_NE(world.RowText(24).find("PACK.DAT"), std::string::npos) << world.RowText(24);
}

TEST(FontArchiveCheckTest, DamagedArchivesAreRefusedWithNothingWritten) {
  const std::string b = kBase;
  // A sound entry. Most cases put one in front of the damaged one, so writing fonts while still
  // checking would leave a trace.
  auto good = [&](const char* name) { return PackEntry{.path = b + name, .data = "GUT"}; };
  struct Case {
    const char* what;
    PackContents contents;
  };
  std::vector<Case> cases;
  // Only the count field is wrong here; one more than the 744 entries that fit would read past the
  // entry area.
  cases.push_back({"count above 744", {.base_path = b, .entries = {good("A.SCR")}, .count = 745}});
  cases.push_back({"count 65535", {.base_path = b, .entries = {good("A.SCR")}, .count = 65535}});
  {
    PackEntry e = good("N.SCR");
    // The entry's own size overrides the one that would follow from its data, so the archive can
    // be built with a value that does not match.
    e.size = -1;
    cases.push_back({"negative size", {.base_path = b, .entries = {good("A.SCR"), e}}});
  }
  {
    PackEntry e = good("N.SCR");
    e.offset = -4;
    cases.push_back({"negative offset", {.base_path = b, .entries = {good("A.SCR"), e}}});
  }
  {
    PackEntry e = good("N.SCR");
    e.size = 4;  // one byte more than stored, at the end of the file
    cases.push_back({"data beyond the end", {.base_path = b, .entries = {good("A.SCR"), e}}});
  }
  {
    PackEntry e = good("N.SCR");
    // Added as signed 32-bit numbers, 0x7FFFFFF0 and 0x100 would overflow, and a wrapped negative
    // end would look as if it lay inside the file. The check has to hold without relying on that
    // sum.
    e.offset = 0x7FFFFFF0;
    e.size = 0x100;
    cases.push_back({"offset far beyond", {.base_path = b, .entries = {good("A.SCR"), e}}});
  }
  {
    PackEntry e = good("N.SCR");
    // Only the length byte is changed to 80, one above the limit of 79; the stored text itself is
    // short.
    e.path_length = 80;
    cases.push_back({"stored path over 79", {.base_path = b, .entries = {good("A.SCR"), e}}});
  }
  cases.push_back(
      {"base path over 79", {.base_path = b, .entries = {good("A.SCR")}, .base_path_length = 200}});
  {
    // 11 characters of base become 16 of target: 75 stored characters grow to 80.
    const std::string name = std::string(60, 'N') + ".SCR";
    cases.push_back({"output path over 79",
                     {.base_path = b, .entries = {good("A.SCR"), {.path = b + name, .data = ""}}}});
  }
  cases.push_back(
      {"other drive", {.base_path = b, .entries = {good("A.SCR"), {.path = "A:\\EVIL.SCR"}}}});
  cases.push_back({"parent directory",
                   {.base_path = b, .entries = {good("A.SCR"), {.path = b + "..\\EVIL.SCR"}}}});
  // SUB and the first ".." cancel out, and the next two climb above the target. Looking only at
  // the start of the path would miss this.
  cases.push_back(
      {"parents below a subdirectory",
       {.base_path = b, .entries = {good("A.SCR"), {.path = b + "SUB\\..\\..\\..\\EVIL.SCR"}}}});
  cases.push_back({"parent after a slash",
                   {.base_path = b, .entries = {good("A.SCR"), {.path = b + "../SUB\\EVIL.SCR"}}}});
  cases.push_back(
      {"relative path", {.base_path = b, .entries = {good("A.SCR"), {.path = "EVIL.SCR"}}}});
  cases.push_back({"base path not in it, outside",
                   {.base_path = b, .entries = {good("A.SCR"), {.path = "C:\\TALVEK\\EVIL.SCR"}}}});
  // With an empty base the paths are used as stored. "C:\TALVEK\FONTSX" begins with the target's
  // letters, so the comparison must include the closing backslash.
  cases.push_back({"sibling with the same prefix",
                   {.base_path = "",
                    .entries = {{.path = std::string(kTarget) + "A.SCR"},
                                {.path = "C:\\TALVEK\\FONTSX\\EVIL.SCR"}}}});
  // The base is matched with its exact letters. In small letters it is not replaced, so the path
  // stays outside the target.
  cases.push_back({"base path in other letters",
                   {.base_path = b, .entries = {good("A.SCR"), {.path = "c:\\x\\fonts\\B.SCR"}}}});
  {
    // The damage sits in the last pass: the screen fonts of the first must not be written.
    PackEntry e = good("N.LAS");
    // The .LAS pass comes last, so the whole archive has to be checked for every pass before the
    // first one writes.
    e.size = -1;
    cases.push_back({"damage in a later pass", {.base_path = b, .entries = {good("A.SCR"), e}}});
  }

  for (const Case& c : cases) ExpectRefusedWithNothingWritten(c.what, c.contents);
}

// Output paths that stay inside the target but that DOS could not create: each comes after a
// sound entry, which must not be written either.
TEST(FontArchiveCheckTest, OutputPathsDosCannotCreateAreRefusedWithNothingWritten) {
  const std::string b = kBase;
  struct Case {
    std::string what;
    std::string base_path;
    std::vector<std::string> paths;                   // after the sound GUT.SCR
    std::vector<std::string> existing_files{};        // below C:\TALVEK\FONTS\ before the run
    std::vector<std::string> existing_directories{};  // likewise
  };
  // Some of these paths have .SCR in the middle, such as X.SCR.DAT. The .SCR pass must still take
  // them, because an entry no pass takes is not checked and would not be refused.
  std::vector<Case> cases = {
      {"a blank", b, {b + "MIT LEER.SCR"}},
      {"two dots", b, {b + "X.SCR.DAT"}},
      {"a dot at the end", b, {b + "A.SCR."}},
      {"no name before the dot", b, {b + ".SCR"}},
      {"two dots in a directory", b, {b + "A.B.C\\X.SCR"}},
      {"a blank in a directory", b, {b + "MIT LEER\\X.SCR"}},
      {"three backslashes, which become two", b, {b + "SUB\\\\\\X.SCR"}},
      {"a slash, where the levels are made at backslashes only", b, {b + "SUB/X.SCR"}},
      {"DEL", b, {b + "A\x7F.SCR"}},
      // 16 characters of target and six levels of nine: 70, where DOS takes 67.
      {"a directory part over 67",
       b,
       {b + "AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\X.SCR"}},
      {"the archive as a directory", b, {b + "PACK.DAT\\X.SCR"}},
      {"an existing file as a directory, in other letters", b, {b + "alt\\X.SCR"}, {"ALT"}},
      {"an existing file as a deeper directory", b, {b + "SUB\\DATEI\\X.SCR"}, {"SUB/DATEI"}},
      {"an existing directory as the file", b, {b + "ORDNER.SCR"}, {}, {"ORDNER.SCR"}},
      {"a file, then a directory of its name", b, {b + "B.SCR", b + "B.SCR\\C.SCR"}},
      {"a directory, then a file of its name", b, {b + "B.SCR\\C.SCR", b + "B.SCR"}},
      {"a file and a directory that DOS cuts to one name",
       b,
       {b + "LANGNAME1.SCR", b + "LANGNAME2.SCR\\C.SCR"}},
      // The base path stands for the target, so this one's output is the archive itself.
      {"the archive as the output", b + "Z.SCR", {b + "Z.SCRPACK.DAT"}},
  };
  // One archive per character, such as "A?B.SCR", so that one accepted character cannot hide
  // behind another that is refused.
  for (char c : std::string(" ?*<>|\"+=,;[]")) {
    const std::string name = std::string("A") + c + "B.SCR";
    cases.push_back({"the character '" + std::string(1, c) + "'", b, {b + name}});
  }
  for (const Case& c : cases) {
    // The base path stands for the target, so the sound entry lands there whatever it is.
    PackContents contents{.base_path = c.base_path,
                          .entries = {{.path = c.base_path + "GUT.SCR", .data = "GUT"}}};
    // The entries keep the order of the case. That matters for the pairs where a file and a
    // directory want one name, which are tried both ways round.
    for (const std::string& path : c.paths) contents.entries.push_back({.path = path, .data = "X"});
    ExpectRefusedWithNothingWritten(c.what, contents, c.existing_files, c.existing_directories);
  }
}

// What DOS can create is still written, where DOS puts it.
TEST(FontArchiveCheckTest, OutputPathsDosCanCreateAreWritten) {
  const std::string b = kBase;
  struct Case {
    const char* what;
    std::string stored;
    const char* written;  // below TALVEK/FONTS
  };
  // Names are cut to eight characters before the dot: LANGERNAME becomes LANGERNA. In the last
  // case 16 characters of target, five levels of nine and "FFFFF\" make 67, exactly the limit.
  const Case cases[] = {
      {"a long name, cut", b + "LANGERNAME.SCR", "LANGERNA.SCR"},
      {"a long directory, cut", b + "VERZEICHNIS\\X.SCR", "VERZEICH/X.SCR"},
      {"the special characters DOS allows", b + "$#!~{}'@.SCR", "$#!~{}'@.SCR"},
      {"a letter of the code page", b + "\x84.SCR", "ä.SCR"},
      {"new levels", b + "NEU\\TIEF\\X.SCR", "NEU/TIEF/X.SCR"},
      {"an existing directory in other letters", b + "laser\\X.SCR", "LASER/X.SCR"},
      {"a directory part of exactly 67",
       b + "AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFF\\X.SCR",
       "AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFF/X.SCR"},
  };
  for (const Case& c : cases) {
    TestWorld world;
    // Makes the directory LASER, which the stored path "laser\X.SCR" must find instead of making a
    // second one.
    world.WriteFile('C', "TALVEK/FONTS/LASER/ALT.LAS", "alt");
    PutArchive(world,
               PackContents{.base_path = b, .entries = {{.path = c.stored, .data = c.what}}});
    EXPECT_EQ(world.Run([] { ExtractFontsForPrinters(kTarget, PrinterSet{}); }), std::nullopt)
        << c.what << ": " << world.RowText(24);
    EXPECT_EQ(world.ReadFile('C', std::string("TALVEK/FONTS/") + c.written), c.what);
  }
}

// A target the installation made longer than DOS would is no damage: its fonts are written
// into it; only a level that would have to be made beyond the 67 characters is refused.
TEST(FontArchiveCheckTest, ALongTargetThatExistsGetsItsFonts) {
  const std::string target =
      "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG\\F\\";  // 68
  const std::string host = "AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF/GGGGGGGG/F/";
  for (const bool new_level : {false, true}) {
    TestWorld world;
    PackContents contents{.base_path = "C:\\X\\",
                          .entries = {{.path = "C:\\X\\X.SCR", .data = "X"}}};
    // The additional level "N\" would bring the directory part from 68 to 70 characters, and
    // unlike the target it does not exist yet.
    if (new_level) contents.entries.push_back({.path = "C:\\X\\N\\Y.SCR", .data = "Y"});
    world.WriteFile('C', host + "PACK.DAT", ArchiveBytes(contents));
    EXPECT_EQ(world.Run([&] { ExtractFontsForPrinters(target, PrinterSet{}); }),
              new_level ? std::optional<int>(1) : std::nullopt)
        << new_level << ": " << world.RowText(24);
    // With the new level the whole archive is refused, so even the font that needs no new
    // directory is missing.
    EXPECT_EQ(world.ReadFile('C', host + "X.SCR").has_value(), !new_level);
    if (new_level) {
      EXPECT_EQ(world.RowText(24).rfind("Das Schriftenarchiv ", 0), 0u) << world.RowText(24);
    }
  }
}

// Printer 1 needs only the .SCR and .09P passes. The .LAS entry with its negative size and the
// path on drive A in small letters belong to neither, so they must not stop the installation.
TEST(FontArchiveCheckTest, DamageInEntriesNoPassTakesIsLeftAlone) {
  TestWorld world;
  PackEntry laser{.path = std::string(kBase) + "N.LAS", .data = "L"};
  laser.size = -1;
  PutArchive(world, PackContents{.base_path = kBase,
                                 .entries = {{.path = std::string(kBase) + "A.SCR", .data = "A"},
                                             laser,
                                             {.path = "A:\\EVIL.scr"}}});
  EXPECT_EQ(world.Run([] { ExtractFontsForPrinters(kTarget, SetOf({1})); }), std::nullopt);
  EXPECT_EQ(world.ReadFile('C', "TALVEK/FONTS/A.SCR"), "A");
}

TEST(ExtractFontFilesTest, FailedWriteKeepsTheOldFont) {
  // 150000 bytes are written as 65000, 65000 and 20000. Failing the second write therefore stops
  // with part of the new font already on the disk.
  const std::string new_font = Pattern(150000, 7);
  auto prepare = [&](TestWorld& world) {
    world.WriteFile('C', "TALVEK/FONTS/A.SCR", "ALTE SCHRIFT");
    PutArchive(world,
               PackContents{.base_path = kBase,
                            .entries = {{.path = std::string(kBase) + "A.SCR", .data = new_font}}});
  };
  // Find the second block's write in a run that only counts.
  int second_write = 0;
  {
    TestWorld world;
    prepare(world);
    // With 0 as the operation number nothing fails, and the wrapper only lists the calls it passes
    // on.
    FaultInjectingDos counting(world.dos(), 0, 0);
    platform.dos = &counting;
    EXPECT_EQ(world.Run([] { ExtractFontsForPrinters(kTarget, PrinterSet{}); }), std::nullopt);
    // counting ends with this block, so platform.dos must not go on pointing to it.
    platform.dos = &world.dos();
    int writes = 0;
    // The list counts from 0 but the operation to fail is numbered from 1, hence the + 1 when the
    // second WriteFile is found.
    for (std::size_t i = 0; i < counting.Operations().size(); ++i)
      if (counting.Operations()[i] == "WriteFile" && ++writes == 2) second_write = int(i) + 1;
    // A 0 would mean that no write was found, and the runs below would then inject nothing.
    ASSERT_GT(second_write, 0);
    EXPECT_EQ(world.ReadFile('C', "TALVEK/FONTS/A.SCR"), new_font);
  }
  for (int code : {101, 160}) {
    TestWorld world;
    prepare(world);
    // The world is prepared exactly as in the counting run, so the same operation number hits the
    // same write.
    FaultInjectingDos faulty(world.dos(), second_write, code);
    platform.dos = &faulty;
    EXPECT_EQ(world.Run([] { ExtractFontsForPrinters(kTarget, PrinterSet{}); }), 1) << code;
    platform.dos = &world.dos();
    EXPECT_EQ(faulty.FailedOperation(), "WriteFile");
    // The old content is still there in full, so the new font cannot have been written straight
    // over it.
    EXPECT_EQ(world.ReadFile('C', "TALVEK/FONTS/A.SCR"), "ALTE SCHRIFT") << code;
    EXPECT_EQ(world.RowText(24).rfind("Fehler:", 0), 0u) << world.RowText(24);
  }
}

// A Ctrl-C typed during a pass is seen between its transfers: the pass ends as the user's
// cancel, the font being written keeps its old version and no later font is begun.
TEST(ExtractFontFilesTest, ACancelTypedDuringAPassEndsItKeepingTheOldFont) {
  TestWorld world(WorldOptions{.keys = "<ahead> <Ctrl-C>"});
  world.WriteFile('C', "TALVEK/FONTS/A.SCR", "ALTE SCHRIFT");
  // The first font takes three transfers, which leaves a gap in which the key can be noticed; the
  // second shows whether the pass went on.
  PutArchive(world, PackContents{
                        .base_path = kBase,
                        .entries = {{.path = std::string(kBase) + "A.SCR", .data = Pattern(150000)},
                                    {.path = std::string(kBase) + "B.SCR", .data = "B"}}});
  EXPECT_EQ(world.Run([] { ExtractFontsForPrinters(kTarget, PrinterSet{}); }), kExitCancelled);
  EXPECT_EQ(world.RowText(1), "Die Installation wurde durch den Benutzer abgebrochen!");
  world.EndPlatform();
  EXPECT_EQ(world.ReadFile('C', "TALVEK/FONTS/A.SCR"), "ALTE SCHRIFT");
  EXPECT_FALSE(world.ReadFile('C', "TALVEK/FONTS/B.SCR").has_value());
  // No file whose name starts with ".einricht-" may remain, so a half-written font is cleared away
  // as well.
  for (const auto& entry : std::filesystem::directory_iterator(world.Drive('C') / "TALVEK/FONTS"))
    EXPECT_NE(entry.path().filename().string().rfind(".einricht-", 0), 0u) << entry.path();
}

TEST(DeleteOrAbortTest, DeletesOrEndsWithTheErrorText) {
  TestWorld world;
  world.WriteFile('C', "TALVEK/FONTS/PACK.DAT", "x");
  EXPECT_EQ(world.Run([] { DeleteOrAbort("C:\\TALVEK\\FONTS\\PACK.DAT"); }), std::nullopt);
  EXPECT_FALSE(world.ReadFile('C', "TALVEK/FONTS/PACK.DAT").has_value());
  EXPECT_EQ(IoStatus, 0);

  // Row 24 takes the error text, while the closing line appears in the cursor's row, here 5.
  platform.console->MoveCursor(1, 5);
  // The same path as above, now gone, so DOS answers 2.
  EXPECT_EQ(world.Run([] { DeleteOrAbort("C:\\TALVEK\\FONTS\\PACK.DAT"); }), 1);
  EXPECT_EQ(IoStatus, 2);
  EXPECT_EQ(CurrentFileName, "C:\\TALVEK\\FONTS\\PACK.DAT");
  EXPECT_NE(world.RowText(24).find("C:\\TALVEK\\FONTS\\PACK.DAT"), std::string::npos)
      << world.RowText(24);
  EXPECT_EQ(world.RowText(5), "Die Installation wird abgebrochen!");
}

// The whole step: the "System" diskette with a PACK.EXE that leaves an archive made by mkpack.
class InstallFontsTest : public ::testing::Test {
 protected:
  // Makes the archive with the real tool and a PACK.EXE on drive A that copies it into the
  // directory it runs in.
  void PrepareDiskette(TestWorld& world, bool with_label) {
    // Lies outside the drives' directories, so neither the sources nor the archive show up on a
    // drive of the simulated machine.
    const std::filesystem::path work = world.Root() / "work";
    std::filesystem::create_directories(work);
    for (const char* name : {"a.scr", "b.09p", "c.las", "d.24p"})
      testing::WriteHostFile(work / name, std::string("Schrift ") + name);
    const std::string archive = (work / "PACK.SRC").string();
    // Each argument pairs a file on the host with the path stored for it. B.09P gets a
    // subdirectory that does not exist in the target, so the step has to make it.
    const testing::ToolResult made =
        testing::RunTool({MKPACK_BINARY, "create", archive, "C:\\X\\FONTS\\",
                          (work / "a.scr").string() + "=C:\\X\\FONTS\\A.SCR",
                          (work / "b.09p").string() + "=C:\\X\\FONTS\\NADEL\\B.09P",
                          (work / "c.las").string() + "=C:\\X\\FONTS\\C.LAS",
                          (work / "d.24p").string() + "=C:\\X\\FONTS\\D.24P"});
    // A failed ASSERT leaves only this helper, not the test that called it; the test goes on with
    // an incomplete diskette.
    ASSERT_EQ(made.status, 0) << made.output;
    // PACK.DAT is named without a directory, so it lands in the directory the program runs in,
    // which must be the target.
    world.WriteFile('A', "PACK.EXE", "#!/bin/sh\ncp '" + archive + "' PACK.DAT\n");
    // The file SYSTEM marks the diskette. Without it the step asks for the diskette, which the
    // cancel test uses.
    if (with_label) world.WriteFile('A', "SYSTEM", "");
  }
};

TEST_F(InstallFontsTest, InstallsTheFontsOfTheChosenPrinters) {
  TestWorld world;
  PrepareDiskette(world, true);
  world.WriteFile('C', "TALVEK/FONTS/.keep", "");
  EXPECT_EQ(world.Run([] { InstallFonts(SetOf({1, 7}), kTarget, 'A'); }), std::nullopt);

  EXPECT_EQ(world.ReadFile('C', "TALVEK/FONTS/A.SCR"), "Schrift a.scr");
  EXPECT_EQ(world.ReadFile('C', "TALVEK/FONTS/NADEL/B.09P"), "Schrift b.09p");
  EXPECT_EQ(world.ReadFile('C', "TALVEK/FONTS/C.LAS"), "Schrift c.las");
  // Neither printer 1 nor 7 needs the .24P pass, so this font stays in the archive and disappears
  // with it.
  EXPECT_FALSE(world.ReadFile('C', "TALVEK/FONTS/D.24P").has_value());
  EXPECT_FALSE(world.ReadFile('C', "TALVEK/FONTS/PACK.DAT").has_value());
  EXPECT_FALSE(world.ReadFile('C', "TALVEK/FONTS/PACK.EXE").has_value());
  EXPECT_EQ(world.RowText(24), "Die Schriften wurden erfolgreich installiert");
  std::string current;
  ASSERT_EQ(platform.dos->CurrentDirectory(0, current), 0);
  EXPECT_EQ(current, "C:\\TALVEK\\FONTS");
  const auto& trace = world.TraceLines();
  EXPECT_NE(std::find_if(trace.begin(), trace.end(),
                         [](const std::string& line) {
                           // Only the start of the line is compared, so whatever the trace adds
                           // after the arguments does not matter.
                           return line.rfind("run C:\\TALVEK\\FONTS\\PACK.EXE \"\"", 0) == 0;
                         }),
            trace.end());
  EXPECT_NE(std::find(trace.begin(), trace.end(), "delete C:\\TALVEK\\FONTS\\PACK.DAT"),
            trace.end());
}

// Without the SYSTEM file the prompt appears and Ctrl-X answers it. The step ends with 2 before
// PACK.EXE is copied, so drive C is unchanged.
TEST_F(InstallFontsTest, CancelledPromptCopiesNothing) {
  TestWorld world(WorldOptions{.keys = "<Ctrl-X>"});
  PrepareDiskette(world, false);
  world.WriteFile('C', "TALVEK/FONTS/.keep", "");
  const auto before = Snapshot(world, 'C');
  EXPECT_EQ(world.Run([] { InstallFonts(SetOf({1}), kTarget, 'A'); }), 2);
  EXPECT_EQ(Snapshot(world, 'C'), before);
}

// PACK.EXE is there but its script makes no PACK.DAT. The step notices this only when it needs the
// archive, and ends with a message that names it.
TEST_F(InstallFontsTest, ArchiveProgramLeavingNoArchiveEndsTheProgram) {
  TestWorld world;
  world.WriteFile('A', "SYSTEM", "");
  world.WriteFile('A', "PACK.EXE", "#!/bin/sh\nexit 0\n");
  world.WriteFile('C', "TALVEK/FONTS/.keep", "");
  EXPECT_EQ(world.Run([] { InstallFonts(SetOf({1}), kTarget, 'A'); }), 1);
  EXPECT_NE(world.RowText(24).find("PACK.DAT"), std::string::npos) << world.RowText(24);
}

}  // namespace
}  // namespace einricht

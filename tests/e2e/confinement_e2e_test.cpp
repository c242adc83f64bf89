// Unsafe input met by the real binary over the demo world: font archive entries that point
// elsewhere, links on the target that lead out, a drive whose directory vanishes during the
// installation, host names that are not UTF-8. Nothing outside the target may change.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "demo/demo_font_archive.h"
#include "e2e/e2e_world.h"
#include "platform/exit_codes.h"
#include "support/world_listing.h"

namespace einricht::e2e {
namespace {

namespace fs = std::filesystem;
using testing::ListWorld;
using testing::WorldListing;

const std::vector<std::string> kFromDiskette = {"--cd", "A:\\", "--program", "A:\\EINRICHT.EXE"};
constexpr char kDeskJetKeys[] = "<Return> <Up> <Return> <Esc> <Return>";

// The world without the binary's own run files (keys, screen, trace).
WorldListing ListWithoutRuns(const E2eWorld& world) {
  WorldListing listing = ListWorld(world.Root());
  std::erase_if(listing, [](const auto& entry) { return entry.first.rfind("run", 0) == 0; });
  return listing;
}

std::vector<std::string> ChangedOutsideTarget(const WorldListing& before,
                                              const WorldListing& after) {
  return testing::ChangesOutside(before, after, "C/TALVEK");
}

void ReplaceFontArchive(E2eWorld& world, const std::string& bytes) {
  std::ofstream(world.Drive('A') / ".pack-daten" / "PACK.DAT", std::ios::binary | std::ios::trunc)
      << bytes;
}

TEST(ConfinementE2eTest, FontArchiveEntriesPointingElsewhereWriteNothingAnywhere) {
  const std::string fonts = "C:\\TALVEK\\FONTS\\";
  struct Case {
    const char* name;
    std::string base_path;
    std::vector<std::string> paths;  // each entry's stored path, all of extension .SCR
  };
  const Case cases[] = {
      {"climbing with ..", fonts, {fonts + "..\\..\\BOESE.SCR"}},
      {"climbing after a sound entry", fonts, {fonts + "GUT.SCR", fonts + "X\\..\\..\\BOESE.SCR"}},
      {"a dot directory", fonts, {fonts + ".\\BOESE.SCR"}},
      {"another drive", fonts, {"D:\\BOESE.SCR"}},
      {"a drive inside the path", fonts, {fonts + "D:\\BOESE.SCR"}},
      {"outside the target", fonts, {"C:\\ANDERS\\BOESE.SCR"}},
      {"a forward slash as a separator", fonts, {fonts + "SUB/..\\..\\BOESE.SCR"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    E2eWorld world;
    world.MakeDemoWorld();
    world.MapDrive('D', "D");
    world.WriteFile('D', "DATEN.TXT", "fremd");
    world.WriteFile('C', "ANDERS/BLEIBT.TXT", "bleibt");
    std::vector<ArchivedFont> entries;
    for (const std::string& path : c.paths) entries.push_back({path, "Schadcode " + path});
    const std::string archive = MakeFontArchive(c.base_path, entries);
    ASSERT_FALSE(archive.empty());
    ReplaceFontArchive(world, archive);
    const WorldListing before = ListWithoutRuns(world);

    const RunResult result = world.Run(kDeskJetKeys, kFromDiskette);
    EXPECT_EQ(result.exit_code, kExitFailed) << result.TraceText();
    ASSERT_FALSE(result.screens.empty());
    EXPECT_TRUE(result.Last().Contains("ist beschädigt!")) << result.TraceText();
    EXPECT_TRUE(result.Last().Contains("Die Installation wird abgebrochen!"));
    EXPECT_EQ(result.TraceStarting("create C:\\TALVEK\\FONTS\\"),
              std::vector<std::string>{"create C:\\TALVEK\\FONTS\\PACK.EXE"});
    const WorldListing after = ListWithoutRuns(world);
    EXPECT_EQ(ChangedOutsideTarget(before, after), std::vector<std::string>{});
    for (const auto& [path, what] : after)
      EXPECT_TRUE(path.rfind("C/TALVEK/FONTS/", 0) != 0 || path == "C/TALVEK/FONTS/PACK.DAT")
          << path << " was written";
  }
}

// An earlier version's font tree holding links: the deletion the user agrees to removes the
// tree's own files and links to places on the drive, and never what a link leads to.
TEST(ConfinementE2eTest, LinksOnTheTargetAreNeverFollowed) {
  struct Case {
    const char* name;
    bool laser_directory_is_link;  // FONTS\LASER, where a font is extracted, leads out
    int exit_code;
  };
  const Case cases[] = {
      {"links beside the fonts", false, 0},
      {"a link where a font directory must go", true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    E2eWorld world;
    world.MakeDemoWorld();
    const fs::path outside = world.Root() / "draussen";
    fs::create_directories(outside / "TIEF");
    std::ofstream(outside / "WICHTIG.TXT") << "nicht löschen";
    std::ofstream(outside / "TIEF" / "AUCH.TXT") << "auch nicht";
    world.WriteFile('C', "BEHALTEN/DATEN.TXT", "auf dem Laufwerk, ausserhalb des Ziels");
    world.WriteFile('C', "TALVEK/anlage.dat", "alt");  // an earlier version's data file
    world.WriteFile('C', "TALVEK/FONTS/ALT.SCR", "alte Schrift");
    world.WriteFile('C', "TALVEK/FONTS/SUB/ALT2.SCR", "alte Schrift");
    const fs::path tree = world.Drive('C') / "TALVEK" / "FONTS";
    fs::create_directory_symlink(outside, tree / "RAUS");
    fs::create_symlink(outside / "WICHTIG.TXT", tree / "RAUS.SCR");
    fs::create_directory_symlink(world.Drive('C') / "BEHALTEN", tree / "INNEN");
    fs::create_directory_symlink("../../../../draussen", tree / "SUB" / "ZURUECK");
    if (c.laser_directory_is_link) fs::create_directory_symlink(outside, tree / "LASER");
    WorldListing before = ListWithoutRuns(world);

    const RunResult result = world.Run(std::string(kDeskJetKeys) + " \"j\"", kFromDiskette);
    EXPECT_EQ(result.exit_code, c.exit_code) << result.TraceText() << result.output;
    EXPECT_FALSE(result.TraceStarting("delete C:\\TALVEK\\FONTS\\ALT.SCR").empty())
        << result.TraceText();
    const WorldListing after = ListWithoutRuns(world);
    EXPECT_EQ(ChangedOutsideTarget(before, after), std::vector<std::string>{});
    // The link within the drive went as a file; the links leading out are absent to DOS.
    EXPECT_FALSE(fs::is_symlink(tree / "INNEN"));
    EXPECT_TRUE(fs::is_symlink(tree / "RAUS"));
    EXPECT_TRUE(fs::is_symlink(tree / "RAUS.SCR"));
    EXPECT_FALSE(fs::exists(tree / "SUB" / "ALT2.SCR"));
    if (c.laser_directory_is_link) {
      EXPECT_TRUE(result.Last().Contains("Fehler:")) << result.TraceText();
      EXPECT_FALSE(fs::exists(outside / "KURSIV.LAS"));
    } else {
      EXPECT_TRUE(fs::exists(tree / "LASER" / "KURSIV.LAS"));
    }
  }
}

// An archive program that takes the target away: the next file operation finds the drive or
// the directory gone, and the installation ends with the matching message.
TEST(ConfinementE2eTest, ADriveDirectoryVanishingDuringTheInstallationEndsIt) {
  struct Case {
    const char* name;
    std::string removed;  // relative to the drive C directory
    const char* message;
  };
  const Case cases[] = {
      {"the drive's directory", "", "Fehler:Laufwerk nicht bereit"},
      {"the target directory", "TALVEK", "Fehler:Pfad nicht gefunden"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    E2eWorld world;
    world.MakeDemoWorld();
    const fs::path gone = c.removed.empty() ? world.Drive('C') : world.Drive('C') / c.removed;
    const fs::path archive = world.Drive('A') / "TALVEK" / "TK.EXE";
    std::ofstream(archive, std::ios::trunc)
        << "#!/bin/sh\ncd / && rm -rf '" << gone.string() << "'\n";
    const WorldListing before = ListWithoutRuns(world);

    const RunResult result = world.Run(kDeskJetKeys, kFromDiskette);
    EXPECT_EQ(result.exit_code, kExitFailed) << result.TraceText() << result.output;
    ASSERT_FALSE(result.screens.empty());
    EXPECT_EQ(result.Last().RowText(1).rfind(c.message, 0), 0u) << result.Last().RowText(1) << "\n"
                                                                << result.TraceText();
    WorldListing after = ListWithoutRuns(world);
    std::vector<std::string> changed;
    for (const std::string& change : testing::ChangesOutside(before, after, "C"))
      changed.push_back(change);
    EXPECT_EQ(changed, std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(gone));
  }
}

// Host names that are no UTF-8 are not DOS names: not copied, not deleted, never a crash.
TEST(ConfinementE2eTest, HostNamesThatAreNotUtf8AreLeftAlone) {
  E2eWorld world;
  world.MakeDemoWorld();
  const std::string latin1 =
      "GR\xd6\xdf"
      ".TXT";  // ISO 8859-1, invalid as UTF-8
  const std::string stray = "\xff\xfe.SCR";
  world.WriteFile('A', "TALVEK/" + latin1, "auf der Diskette");
  world.WriteFile('A', "TALVEK/TEXTE/" + stray, "auf der Diskette");
  world.WriteFile('C', "TALVEK/anlage.dat", "alt");
  world.WriteFile('C', "TALVEK/FONTS/ALT.SCR", "alte Schrift");
  world.WriteFile('C', "TALVEK/FONTS/" + stray, "bleibt");
  world.WriteFile('C', "TALVEK/" + latin1, "bleibt");
  const TreeSnapshot diskette = world.Snapshot('A');

  const RunResult result = world.Run(std::string(kDeskJetKeys) + " \"j\"", kFromDiskette);
  EXPECT_EQ(result.exit_code, kExitFinished) << result.TraceText() << result.output;
  EXPECT_EQ(world.Snapshot('A'), diskette);
  EXPECT_FALSE(world.Exists('C', "TALVEK/FONTS/ALT.SCR"));
  EXPECT_EQ(world.ReadFile('C', "TALVEK/FONTS/" + stray), "bleibt");
  EXPECT_EQ(world.ReadFile('C', "TALVEK/" + latin1), "bleibt");
  EXPECT_FALSE(world.Exists('C', "TALVEK/TEXTE/" + stray));
  EXPECT_TRUE(world.Exists('C', "TALVEK/FONTS/BILD.SCR"));
}

// A link to a directory on the diskette is a directory: the group's copy passes it by as it
// passes its subdirectories, and the installation completes.
TEST(ConfinementE2eTest, ALinkToADirectoryOnTheDisketteIsPassedByAsADirectory) {
  E2eWorld world;
  world.MakeDemoWorld();
  fs::create_directory_symlink("TEXTE", world.Drive('A') / "TALVEK" / "LINKDIR");
  const TreeSnapshot diskette = world.Snapshot('A');

  const RunResult result = world.Run(kDeskJetKeys, kFromDiskette);
  EXPECT_EQ(result.exit_code, kExitFinished) << result.TraceText() << result.output;
  EXPECT_TRUE(result.TraceStarting("create C:\\TALVEK\\LINKDIR").empty()) << result.TraceText();
  EXPECT_FALSE(fs::exists(fs::symlink_status(world.Drive('C') / "TALVEK" / "LINKDIR")));
  EXPECT_TRUE(world.Exists('C', "TALVEK/TEXTE/BRIEF.TXT"));
  EXPECT_EQ(world.Snapshot('A'), diskette);
}

}  // namespace
}  // namespace einricht::e2e

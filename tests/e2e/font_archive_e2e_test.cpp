// Font archives whose output paths DOS could not create, met by the real binary: refused before
// the first font is written, where they used to fail half-way.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "demo/demo_font_archive.h"
#include "e2e/e2e_world.h"
#include "platform/exit_codes.h"

namespace einricht::e2e {
namespace {

const std::vector<std::string> kFromDiskette = {"--cd", "A:\\", "--program", "A:\\EINRICHT.EXE"};
constexpr char kDeskJetKeys[] = "<Return> <Up> <Return> <Esc> <Return>";

// The entry for GUT.SCR is sound and comes first. Were the paths checked one at a time while
// extracting, that font would already be on C: when the bad one was met; its absence proves that
// the whole archive is checked beforehand.
TEST(FontArchiveE2eTest, OutputPathsDosCannotCreateAreRefusedBeforeAnyFont) {
  const std::string fonts = "C:\\TALVEK\\FONTS\\";
  struct Case {
    const char* name;
    std::string path;  // after a sound entry
  };
  const Case cases[] = {
      {"a blank", fonts + "MIT LEER.SCR"},
      {"three backslashes, which become two", fonts + "SUB\\\\\\X.SCR"},
      {"the archive as a directory", fonts + "PACK.DAT\\X.SCR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    E2eWorld world;
    world.MakeDemoWorld();
    const std::string archive =
        MakeFontArchive(fonts, {{fonts + "GUT.SCR", "gut"}, {c.path, "unerreichbar"}});
    ASSERT_FALSE(archive.empty());
    // Replaces the demo's PACK.DAT on the diskette. The temporary stream closes at the end of this
    // statement, so the bytes are written out before the binary starts.
    std::ofstream(world.Drive('A') / ".pack-daten" / "PACK.DAT", std::ios::binary | std::ios::trunc)
        << archive;

    const RunResult result = world.Run(kDeskJetKeys, kFromDiskette);
    EXPECT_EQ(result.exit_code, kExitFailed) << result.TraceText();
    EXPECT_TRUE(
        result.Last().Contains("Das Schriftenarchiv C:\\TALVEK\\FONTS\\PACK.DAT ist "
                               "beschädigt!"))
        << result.TraceText();
    EXPECT_TRUE(result.Last().Contains("Die Installation wird abgebrochen!"));
    // The copied font program is the only file the setup may create here; a line for any font
    // would show that extraction had begun.
    EXPECT_EQ(result.TraceStarting("create C:\\TALVEK\\FONTS\\"),
              std::vector<std::string>{"create C:\\TALVEK\\FONTS\\PACK.EXE"});
    // The closing backslash in the prefix excludes the making of FONTS itself and leaves only
    // directories below it, such as SUB.
    EXPECT_TRUE(result.TraceStarting("mkdir C:\\TALVEK\\FONTS\\").empty());
    EXPECT_FALSE(world.Exists('C', "TALVEK/FONTS/GUT.SCR"));
  }
}

}  // namespace
}  // namespace einricht::e2e

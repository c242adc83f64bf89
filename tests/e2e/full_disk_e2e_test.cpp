// A target that really runs full: the kernel limits the size of every file the binary writes,
// so the page file, the one large file of an installation, meets a full disk half-way.
#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <string>

#include "e2e/e2e_world.h"

#include "platform/exit_codes.h"

namespace einricht::e2e {
namespace {

constexpr rlim_t kFileSizeLimit = 1000000;  // above every other file, below the page file

TEST(FullDiskE2eTest, PageFileWriteEndsWithTheFullDiskMessage) {
  E2eWorld world;
  world.MakeDemoWorld();
  const TreeSnapshot diskette = world.Snapshot('A');
  world.SetChildSetup([] {
    // Without a handler the signal would kill the process; ignored, write() answers EFBIG.
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{kFileSizeLimit, kFileSizeLimit};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  });
  const RunResult result = world.Run("<Return> <Up> <Return> <Esc> <Return>",
                                     {"--cd", "A:\\", "--program", "A:\\EINRICHT.EXE"});
  ASSERT_EQ(result.exit_code, kExitFailed) << result.TraceText() << result.output;
  ASSERT_FALSE(result.screens.empty());
  EXPECT_EQ(result.Last().RowText(1), "Fehler:Platten Schreib Fehler (Medium voll?)")
      << result.TraceText();

  // Everything before the page file is in place; the page file never came to be, and nothing
  // half-written is left in its place.
  EXPECT_TRUE(result.TraceStarting("create C:\\TALVEK\\SYS\\ABLAGE.DAT").empty());
  EXPECT_FALSE(world.Exists('C', "TALVEK/SYS/ABLAGE.DAT"));
  EXPECT_TRUE(result.TraceStarting("run C:\\TALVEK\\ANLAGE.EXE").empty()) << result.TraceText();
  EXPECT_TRUE(world.Exists('C', "TALVEK/FONTS/BILD.SCR"));
  EXPECT_EQ(world.Snapshot('A'), diskette);
  EXPECT_EQ(result.trace.back(), "exit 1");
}

}  // namespace
}  // namespace einricht::e2e

// What the run could not take is refused at the start, with one line and before anything is
// written: what the DOS engine cannot mount unconfined, a TMPDIR that is no absolute path, and a
// drive file that is no image (a FIFO, a device), none of which may hang or flood the program.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/e2e_world.h"

namespace einricht::e2e {
namespace {

TEST(StartRefusalsE2eTest, WhatCannotBeTakenIsRefusedBeforeAnythingIsWritten) {
  const std::string long_directory = "c" + std::string(240, 'x');
  struct Case {
    const char* name;
    std::string c_directory;  // below the root
    std::vector<std::string> arguments;
    const char* tmpdir;  // null: as it is
    int exit_code;
    const char* said;  // in the output
  };
  const Case cases[] = {
      {"a relative TMPDIR", "c", {}, "tmp", 1, "TMPDIR (tmp) is no absolute path"},
      {"a quote in a drive's path, unconfined",
       "c\"d",
       {"--dos-sandbox=off"},
       nullptr,
       1,
       "a quote or line break in a path (unless it runs in its sandbox)"},
      {"a line break in a drive's path, unconfined",
       "c\nd",
       {"--dos-sandbox=off"},
       nullptr,
       1,
       "a quote or line break in a path"},
      {"a drive's path too long for the engine, unconfined",
       long_directory,
       {"--dos-sandbox=off"},
       nullptr,
       1,
       "longer than 238 bytes"},
      // In its sandbox the engine sees the drives at paths of its own: the run starts.
      {"a quote in a drive's path, in the sandbox", "c\"d", {}, nullptr, 65, ""},
      {"a FIFO as an image",
       "c",
       {"--drive", "B=@fifo"},
       nullptr,
       1,
       "is a FIFO, no diskette image"},
      {"a device as an image",
       "c",
       {"--drive", "B=/dev/zero"},
       nullptr,
       1,
       "B: /dev/zero is a character device, no diskette drive"},
      {"the null device as an image",
       "c",
       {"--drive", "B=/dev/null"},
       nullptr,
       1,
       "B: /dev/null is a character device, no diskette drive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    E2eWorld world;
    world.MakeDemoWorld();
    world.MapDrive('C', c.c_directory);
    const std::string fifo = (world.Root() / "fifo.img").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::vector<std::string> arguments = {"--cd", "A:\\", "--program", "A:\\EINRICHT.EXE"};
    for (std::string argument : c.arguments) {
      if (argument == "B=@fifo") argument = "B=" + fifo;
      arguments.push_back(argument);
    }
    if (c.tmpdir) {
      const std::string tmpdir = c.tmpdir;
      world.SetChildSetup([tmpdir] { ::setenv("TMPDIR", tmpdir.c_str(), 1); });
    }
    const RunResult result = world.Run("", arguments);
    EXPECT_EQ(result.exit_code, c.exit_code) << result.output;
    EXPECT_NE(result.output.find(c.said), std::string::npos) << result.output;
    if (c.exit_code == 1) {
      EXPECT_EQ(result.trace, std::vector<std::string>{}) << result.TraceText();
      EXPECT_EQ(world.Snapshot('C'), TreeSnapshot{});
    }
  }
}

}  // namespace
}  // namespace einricht::e2e

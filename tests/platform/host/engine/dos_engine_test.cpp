// One run through the engine in its sandbox: a sandbox that cannot be made is a run not
// started, with the sandbox's own reason; what the run binds beside the drives is there; the
// drives seen through the name view.
#include "platform/host/engine/dos_engine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/host/engine/dosbox_engine.h"
#include "support/dos_programs.h"
#include "support/host_files.h"

namespace einricht::testing {
namespace {

namespace fs = std::filesystem;

class DosEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_.Path() / "C");
    fs::create_directories(root_.Path() / "tmp");
    ::setenv("TMPDIR", (root_.Path() / "tmp").c_str(), 1);
    WriteHostFile(root_.Path() / "C" / "LEVEL3.COM", DosProgram("LEVEL3.COM"));
    world_.drives = {{'C', root_.Path() / "C", false, false}};
    world_.current_drive = 'C';
    world_.current_directories['C'] = "\\";
  }
  void TearDown() override { ::unsetenv("TMPDIR"); }

  TemporaryDirectory root_{"engine"};
  DosWorld world_;
};

TEST_F(DosEngineTest, WhatTheRunBindsBesideTheDrivesIsInTheSandbox) {
  SKIP_WITHOUT_DOS();
  struct Case {
    const char* name;
    fs::path device;
    DosRunResult::Outcome outcome;
    const char* reason;  // its start
  };
  const Case cases[] = {
      {"a device that is there", "/dev/null", DosRunResult::Outcome::kRan, ""},
      {"one that is not", "/dev/no-such-device", DosRunResult::Outcome::kNotStarted,
       "no sandbox for the DOS engine: bwrap: "},
  };
  for (const Case& c : cases) {
    DosRunOptions options;
    options.extra_binds = {{SandboxBind::Kind::kDevice, -1, c.device, "/dev/extra"}};
    const DosRunResult result =
        RunDosProgram(DosBoxEngine("dosbox"), world_, {"C:\\LEVEL3.COM", ""}, options);
    EXPECT_EQ(result.outcome, c.outcome) << c.name;
    EXPECT_EQ(result.reason.rfind(c.reason, 0), 0u) << c.name << ": " << result.reason;
    if (c.outcome == DosRunResult::Outcome::kRan) {
      EXPECT_EQ(result.errorlevel, 3) << c.name;
    }
    EXPECT_TRUE(fs::is_empty(root_.Path() / "tmp")) << c.name;
  }
}

#ifdef EINRICHT_DOS_VIEW_BINARY
// Through the view the engine lists the host's UTF-8 names in its code page, and what it creates
// gets UTF-8 names. Its own shell is no program under the agent: it sees Ü as the view spells it
// for the engine, and names á (A0h), which the engine takes as it is.
TEST_F(DosEngineTest, ThroughTheNameViewDosSeesAndMakesHostNamesInItsPage) {
  SKIP_WITHOUT_NAME_VIEW();
  const fs::path c = root_.Path() / "C";
  WriteHostFile(c / "SHELL.COM", DosProgram("SHELL.COM"));
  fs::create_directory(c / "MÜLLER");
  WriteHostFile(c / "MÜLLER" / "TK.EXE", "");
  WriteHostFile(c / "VIEW.BAT",
                "DIR C:\\ > C:\\LIST.TXT\r\n"
                "MD C:\\\xA0"
                "BER\r\n"
                "ECHO neu> C:\\\xA0"
                "BER\\\xA0NDERUN.TXT\r\n");
  for (bool view : {true, false}) {
    SCOPED_TRACE(view ? "through the view" : "the directory itself");
    DosRunOptions options;
    options.name_view = view;
    options.name_view_program = EINRICHT_DOS_VIEW_BINARY;
    const DosRunResult result = RunDosProgram(DosBoxEngine("dosbox"), world_,
                                              {"C:\\SHELL.COM", " /C C:\\VIEW.BAT"}, options);
    ASSERT_EQ(result.outcome, DosRunResult::Outcome::kRan) << result.reason;
    const std::string listing = ReadHostFileOrEmpty(c / "LIST.TXT");
    // Without the view the engine shows the UTF-8 bytes as they are, under no such name.
    EXPECT_EQ(listing.find("M\xF6LLER  ") != std::string::npos, view) << listing;
    if (view) {
      EXPECT_EQ(ReadHostFileOrEmpty(c / "áBER" / "áNDERUN.TXT"), "neu\r\n");
    }
    fs::remove_all(c / "áBER");
    fs::remove_all(c /
                   "\xA0"
                   "BER");
    EXPECT_TRUE(fs::is_empty(root_.Path() / "tmp"));
  }
}
#endif

}  // namespace
}  // namespace einricht::testing

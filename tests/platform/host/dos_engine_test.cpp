// One run through the engine in its sandbox: a sandbox that cannot be made is a run not
// started, with the sandbox's own reason; what the run binds beside the drives is there.
#include "platform/host/dos_engine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/host/dosbox_engine.h"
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

}  // namespace
}  // namespace einricht::testing

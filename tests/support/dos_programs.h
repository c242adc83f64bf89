// Our own DOS programs for the tests (assembled from demo/dos/ at build time) and whether the
// DOS tests can run here: they need nasm at build time and dosbox on PATH.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace einricht::testing {

// Empty when the DOS tests can run; else the line saying what is missing.
std::string MissingForDosTests();
// The same for the tests of DOS programs seeing the drives through the name view, which also
// need its program built and a /dev/fuse they may use (as the program itself decides).
std::string MissingForNameViewTests();
// The bytes of one of our DOS programs ("LEVEL3.COM", "ARCHIVE.EXE", ...).
std::string DosProgram(const std::string& name);
std::filesystem::path DosProgramsDirectory();
// How many DOS engines run whose private directory lies below `base` (a TMPDIR of the test's).
int EnginesRunningBelow(const std::filesystem::path& base);
// The processes below this one whose command name is `name`.
std::vector<pid_t> DescendantsNamed(const std::string& name);

}  // namespace einricht::testing

#define SKIP_WITHOUT_NAME_VIEW()                                                                \
  do {                                                                                          \
    if (std::string missing = ::einricht::testing::MissingForNameViewTests(); !missing.empty()) \
      GTEST_SKIP() << missing;                                                                  \
  } while (false)

#define SKIP_WITHOUT_DOS()                                                                 \
  do {                                                                                     \
    if (std::string missing = ::einricht::testing::MissingForDosTests(); !missing.empty()) \
      GTEST_SKIP() << missing;                                                             \
  } while (false)

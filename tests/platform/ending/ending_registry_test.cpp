// The ending registry: however the program ends, every cleanup runs once, in the registry's
// order whatever the order they registered in; the terminal's interrupt while a child holds the
// terminal ends nothing, and the handler keeps errno.
#include "platform/ending/ending_registry.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string_view>

namespace einricht {
namespace {

void Say(std::string_view words) {
  (void)!::write(STDERR_FILENO, words.data(), words.size());
}

void Touch(volatile int* page) {
  *page = 1;
}

volatile int* ForbiddenPage() {
  return static_cast<volatile int*>(
      ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
}

volatile int* forbidden = nullptr;

void Children() {
  Say("children ");
}
void Files() {
  Say("files ");
}
void FilesThatCrash() {
  Say("files(crash) ");
  Touch(forbidden);
}
void Terminal() {
  Say("terminal\n");
}

// Registered last first: the registry's order is its own.
void RegisterBackwards(EndingCleanup files) {
  forbidden = ForbiddenPage();
  RegisterEndingCleanup(EndingStage::kTerminal, Terminal);
  RegisterEndingCleanup(EndingStage::kFiles, files);
  RegisterEndingCleanup(EndingStage::kTerminal, Terminal);  // once is enough
  RegisterEndingCleanup(EndingStage::kChildren, Children);
}

// Ended as a crash ends, by its signal or by the sanitizer that took it.
bool Crashed(int status) {
  return WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0);
}

TEST(EndingRegistryDeathTest, EveryWayOutRunsEachCleanupOnceInOrder) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  struct Case {
    const char* name;
    EndingCleanup files;
    std::function<void()> ending;
    std::function<bool(int)> status;
    const char* said;
  };
  const Case cases[] = {
      {"a terminating signal", Files, [] { ::raise(SIGTERM); }, ::testing::KilledBySignal(SIGTERM),
       "^children files terminal\n$"},
      {"an interrupt", Files, [] { ::raise(SIGINT); }, ::testing::KilledBySignal(SIGINT),
       "^children files terminal\n$"},
      {"the end of the program", Files, [] { std::exit(3); }, ::testing::ExitedWithCode(3),
       "^children files terminal\n$"},
      {"an abort", Files, [] { std::abort(); }, ::testing::KilledBySignal(SIGABRT),
       "^children files terminal\n"},
      // The fault reaches whoever handled it before: the sanitizer, or the default end.
      {"a crash", Files, [] { Touch(forbidden); }, Crashed, "^children files terminal\n"},
      {"a cleanup that crashes", FilesThatCrash, [] { ::raise(SIGTERM); }, Crashed,
       "^children files\\(crash\\) terminal\n"},
      // What it forked has nothing of its own to clean up when it ends.
      {"a child that ends first", Files,
       [] {
         if (::fork() == 0) std::exit(0);
         ::wait(nullptr);
         ::raise(SIGTERM);
       },
       ::testing::KilledBySignal(SIGTERM), "^children files terminal\n$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          RegisterBackwards(c.files);
          c.ending();
        },
        c.status, c.said);
  }
}

TEST(EndingRegistryTest, TheTerminalsInterruptWhileAChildHasItEndsNothingAndKeepsErrno) {
  InstallEndingHandlers();
  const pid_t child = ::fork();
  if (child == 0) {
    ::setpgid(0, 0);
    ::pause();
    ::_exit(0);
  }
  ASSERT_GT(child, 0);
  ::setpgid(child, child);
  PassInterruptsTo(child);
  ASSERT_EQ(::raise(SIGINT), 0);  // passed on to the child's group
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  // Its group is gone now: the kill that fails does not change the errno of what it interrupted.
  errno = EDOM;
  ::raise(SIGQUIT);
  EXPECT_EQ(errno, EDOM);
  PassInterruptsTo(0);
  HoldInterrupts(true);
  ::raise(SIGINT);
  HoldInterrupts(false);
}

}  // namespace
}  // namespace einricht

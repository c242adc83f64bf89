// The confined child: what it may do (compute, write its descriptors, use its own directory),
// what it may not (reach other files, start programs, the network, signal others), and how it
// ends (its answer, a crash, the time limit).
#include "platform/host/images/confined_child.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "support/host_files.h"

namespace einricht::testing {
namespace {

namespace fs = std::filesystem;

TEST(ConfinedChildTest, ItReachesItsDescriptorsAndItsDirectoryAlone) {
  TemporaryDirectory root("confined");
  const fs::path own = root.Path() / "own";
  fs::create_directories(own);
  WriteHostFile(root.Path() / "secret", "nicht lesen");
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const std::string secret = (root.Path() / "secret").string();
  const std::string inside = (own / "made").string();
  const ConfinedResult result = RunConfined(
      [&](const std::vector<int>& fds) {
        // Each denial is one letter of the answer; what it may do is written to the pipe.
        std::string answer;
        const int made = ::open(inside.c_str(), O_CREAT | O_WRONLY, 0600);
        answer += made >= 0 && ::write(made, "x", 1) == 1 ? 'm' : '-';
        answer += ::open(secret.c_str(), O_RDONLY) < 0 ? 'r' : '-';
        answer += ::open("/etc/passwd", O_RDONLY) < 0 ? 'p' : '-';
        answer += ::socket(AF_INET, SOCK_STREAM, 0) < 0 ? 'n' : '-';
        answer += ::fork() < 0 ? 'f' : '-';
        char* const argv[] = {const_cast<char*>("/bin/true"), nullptr};
        answer += ::execv("/bin/true", argv) < 0 ? 'e' : '-';
        answer += ::kill(::getppid(), 0) < 0 ? 'k' : '-';
        return ::write(fds[0], answer.data(), answer.size()) == 7 ? 0 : 1;
      },
      {pipe_fds[1]}, own);
  ::close(pipe_fds[1]);
  char answer[16] = {};
  const ssize_t got = ::read(pipe_fds[0], answer, sizeof answer);
  ::close(pipe_fds[0]);
  ASSERT_EQ(result.end, ConfinedResult::End::kExited) << result.start_error;
  EXPECT_EQ(result.exit_code, 0);
  // The kill probe needs Landlock's signal scope (ABI 6); elsewhere the seccomp filter has
  // already refused it as any other call it does not allow.
  EXPECT_EQ(std::string(answer, got > 0 ? got : 0), "mrpnfek");
  EXPECT_EQ(ReadHostFileOrEmpty(own / "made"), "x");
}

TEST(ConfinedChildTest, ACrashOrTheTimeLimitEndsItAndNotUs) {
  TemporaryDirectory root("confined");
  const ConfinedResult crashed = RunConfined(
      [](const std::vector<int>&) {
        ::raise(SIGSEGV);
        return 0;
      },
      {}, root.Path());
  EXPECT_EQ(crashed.end, ConfinedResult::End::kSignalled);
  // Under AddressSanitizer the crash is reported, then aborts.
  EXPECT_TRUE(crashed.signal == SIGSEGV || crashed.signal == SIGABRT) << crashed.signal;

  ConfinedLimits limits;
  limits.seconds = 1;
  const ConfinedResult looping = RunConfined(
      [](const std::vector<int>&) {
        volatile unsigned long spins = 0;
        for (;;) spins = spins + 1;
        return 0;
      },
      {}, root.Path(), limits);
  EXPECT_EQ(looping.end, ConfinedResult::End::kTimedOut);
  const ConfinedResult sleeping = RunConfined(
      [](const std::vector<int>&) {
        ::sleep(30);
        return 0;
      },
      {}, root.Path(), limits);
  EXPECT_EQ(sleeping.end, ConfinedResult::End::kTimedOut);

  const ConfinedResult answered =
      RunConfined([](const std::vector<int>&) { return 7; }, {}, root.Path());
  EXPECT_EQ(answered.end, ConfinedResult::End::kExited);
  EXPECT_EQ(answered.exit_code, 7);
}

}  // namespace
}  // namespace einricht::testing

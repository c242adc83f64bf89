// One run over the agent's line, with our own end of it in place of the engine: the hellos of a
// machine that waited long before its first run are answered by one run command.
#include "platform/host/engine/session.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/host/processes/child_process.h"

namespace einricht {
namespace {

constexpr std::uint32_t kRun = 0x0BADF00D;

TEST(DosSessionTest, HellosPiledUpBeforeTheFirstRunAreAnsweredOnce) {
  int line[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line), 0);
  // An agent that has said hello for half a minute (one every 100 ms) while nobody read.
  const std::string hello =
      EncodeFrame(static_cast<std::uint8_t>(AgentMessage::kHello), 0, std::string(1, '\3'));
  std::string piled;
  for (int i = 0; i < 300; ++i) piled += hello;
  ASSERT_EQ(::write(line[1], piled.data(), piled.size()), static_cast<ssize_t>(piled.size()));
  const std::string command = RunCommand(kRun, "X\3CA\0");
  const LastingChild engine = StartLastingChild("/bin/sleep", {"30"}, "/", {});
  ASSERT_GT(engine.pid, 0);

  std::string heard;
  std::thread agent([&] {
    // Whatever the host sends, until the run command came: then the program's end.
    char bytes[4096];
    while (heard.size() < command.size()) {
      const ssize_t got = ::read(line[1], bytes, sizeof bytes);
      if (got <= 0) return;
      heard.append(bytes, static_cast<std::size_t>(got));
    }
    const std::string ended =
        EncodeFrame(static_cast<std::uint8_t>(AgentMessage::kEnded), kRun, std::string("\7\0", 2));
    EXPECT_EQ(::write(line[1], ended.data(), ended.size()), static_cast<ssize_t>(ended.size()));
  });
  DosSession session(line[0], kRun, 0, command, false, nullptr, nullptr, nullptr,
                     std::chrono::steady_clock::now() + std::chrono::seconds(10));
  int status = 0;
  EXPECT_FALSE(session.Supervise(engine.pid, status));
  agent.join();
  StopLastingChild(engine.pid);
  const DosRunResult result = session.Result(status);
  EXPECT_EQ(result.outcome, DosRunResult::Outcome::kRan) << result.reason;
  EXPECT_EQ(result.errorlevel, 7);
  EXPECT_EQ(heard, command);
  ::close(line[0]);
  ::close(line[1]);
}

}  // namespace
}  // namespace einricht

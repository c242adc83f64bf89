// The decoder of the agent's frames: well-formed frames in any pieces, every kind of bad frame
// dropped and counted, and a stray start byte costing no genuine frame behind it.
#include "platform/host/engine/channel.h"

#include <gtest/gtest.h>

#include "platform/host/engine/agent_image.h"

#include <string>
#include <vector>

namespace einricht {
namespace {

// What the listener heard, one line per call.
class Heard : public AgentListener {
 public:
  void Hello(int version) override { Add("hello " + std::to_string(version)); }
  void Mode(int mode, bool text) override {
    Add("mode " + std::to_string(mode) + (text ? " text" : " other"));
  }
  void Cells(int row, int column, std::span<const Cell> cells) override {
    std::string line = "cells " + std::to_string(row) + "," + std::to_string(column) + " ";
    for (const Cell& cell : cells) {
      line += static_cast<char>(cell.character);
      line += "/" + std::to_string(cell.attribute) + " ";
    }
    Add(line);
  }
  void Cursor(int column, int row, CursorShape shape) override {
    Add("cursor " + std::to_string(column) + "," + std::to_string(row) + " " +
        std::to_string(shape.start) + "-" + std::to_string(shape.end));
  }
  void Output(std::string_view text) override { Add("output " + std::string(text)); }
  void KeyWait(std::uint8_t keys, bool blocked) override {
    Add("wait " + std::to_string(keys) + (blocked ? " blocked" : ""));
  }
  void Ended(int level, int how) override {
    Add("ended " + std::to_string(level) + " " + std::to_string(how));
  }
  void NotStarted(int code) override { Add("not started " + std::to_string(code)); }

  std::vector<std::string> lines;

 private:
  void Add(std::string line) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
  }
};

std::string Frame(char type, const std::string& payload) {
  return EncodeFrame(static_cast<std::uint8_t>(type), payload);
}
std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int value : values) bytes += static_cast<char>(value);
  return bytes;
}

TEST(DosChannelTest, WellFormedFramesArePassedOnWhateverPiecesTheyComeIn) {
  struct Case {
    std::string frame;
    std::string heard;
  };
  const Case cases[] = {
      {Frame('H', Bytes({1})), "hello 1"},
      {Frame('M', Bytes({3, 80, 25})), "mode 3 text"},
      {Frame('M', Bytes({7, 80, 25})), "mode 7 text"},
      {Frame('M', Bytes({3, 80, 50})), "mode 3 other"},
      {Frame('M', Bytes({0x13, 40, 25})), "mode 19 other"},
      {Frame('R', Bytes({24, 78, 'a', 0x1F, 'b', 0x8E})), "cells 24,78 a/31 b/142"},
      {Frame('T', Bytes({0, 0, 0x70, 'O', 'K'})), "cells 0,0 O/112 K/112"},
      {Frame('F', Bytes({2, 77, 3, '-', 7})), "cells 2,77 -/7 -/7 -/7"},
      {Frame('C', Bytes({79, 25, 0x20, 7})), "cursor 79,25 32-7"},
      {Frame('O', "Hallo\r\n"), "output Hallo\r\n"},
      {Frame('W', Bytes({255, 0})), "wait 255"},
      {Frame('W', Bytes({3, 1})), "wait 3 blocked"},
      {Frame('E', Bytes({3, 0})), "ended 3 0"},
      {Frame('N', Bytes({8})), "not started 8"},
  };
  for (const Case& c : cases) {
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, c.frame.size()}) {
      Heard heard;
      ChannelDecoder decoder(heard);
      for (std::size_t at = 0; at < c.frame.size(); at += piece)
        decoder.Feed(std::string_view(c.frame).substr(at, piece));
      EXPECT_EQ(heard.lines, std::vector<std::string>{c.heard}) << c.heard << " in " << piece;
      EXPECT_EQ(decoder.Counts().frames, 1u);
      EXPECT_EQ(decoder.Counts().dropped, 0u);
    }
  }
}

TEST(DosChannelTest, BadFramesAreDroppedAndCountedAndTheNextOneIsRead) {
  std::string wrong_sum = Frame('H', Bytes({1}));
  wrong_sum.back() = static_cast<char>(wrong_sum.back() + 1);
  const std::string cases[] = {
      wrong_sum,
      Frame('Z', "unknown type"),
      Frame('H', ""),                                // too short
      Frame('R', Bytes({25, 0, 'a', 7})),            // below the last row
      Frame('R', Bytes({0, 80, 'a', 7})),            // right of the last column
      Frame('R', Bytes({0, 79, 'a', 7, 'b', 7})),    // past the row's end
      Frame('R', Bytes({0, 0, 'a', 7, 'b'})),        // half a cell
      Frame('R', Bytes({0, 0})),                     // no cell
      Frame('T', Bytes({0, 78, 7, 'a', 'b', 'c'})),  // past the row's end
      Frame('F', Bytes({0, 70, 11, ' ', 7})),        // past the row's end
      Frame('F', Bytes({0, 0, 0, ' ', 7})),          // no cell
      Frame('C', Bytes({1, 2, 3})),                  // a field short
      Frame('O', ""),                                // nothing written
      Frame('E', Bytes({1})),                        // a field short
  };
  for (const std::string& bad : cases) {
    Heard heard;
    ChannelDecoder decoder(heard);
    decoder.Feed(bad + Frame('W', Bytes({4, 0})));
    EXPECT_EQ(heard.lines, std::vector<std::string>{"wait 4"});
    EXPECT_EQ(decoder.Counts().dropped, 1u);
    EXPECT_EQ(decoder.Counts().frames, 1u);
  }
}

// Every kind's bounds are the table's: a payload a byte shorter or longer is no such frame.
TEST(DosChannelTest, AFrameOutsideItsKindsLengthsIsDropped) {
  for (const FrameKind& kind : kAgentFrames) {
    SCOPED_TRACE(kind.name);
    for (std::size_t length : {std::size_t{kind.shortest} - 1, std::size_t{kind.longest} + 1}) {
      if (length > kLongestPayload) continue;
      Heard heard;
      ChannelDecoder decoder(heard);
      decoder.Feed(EncodeFrame(kind.type, std::string(length, '\1')) + Frame('W', Bytes({4, 0})));
      EXPECT_EQ(heard.lines, std::vector<std::string>{"wait 4"}) << length;
      EXPECT_EQ(decoder.Counts().dropped, 1u);
    }
  }
}

// The agent in the binary was built from the frames the decoder reads.
TEST(DosChannelTest, TheAgentWasBuiltWithTheDecodersFrames) {
  const std::string agent(DosAgentImage());
  if (agent.empty()) GTEST_SKIP() << "built without nasm: no agent";
  const std::size_t at = agent.find(kFrameKindsMarker);
  ASSERT_NE(at, std::string::npos);
  std::string expected(kFrameKindsMarker);
  expected += static_cast<char>(std::size(kAgentFrames));
  expected += static_cast<char>(std::size(kHostFrames));
  for (std::span<const FrameKind> table :
       {std::span<const FrameKind>(kAgentFrames), std::span<const FrameKind>(kHostFrames)}) {
    for (const FrameKind& kind : table) {
      expected += static_cast<char>(kind.type);
      expected += static_cast<char>(kind.shortest);
      expected += static_cast<char>(kind.longest);
    }
  }
  EXPECT_EQ(agent.substr(at, expected.size()), expected);
}

TEST(DosChannelTest, AStrayStartByteCostsNoFrameBehindIt) {
  Heard heard;
  ChannelDecoder decoder(heard);
  // A start byte whose length would swallow the frames after it, and noise before it.
  decoder.Feed("noise" + Bytes({0xA5, 'O', 200}) + Frame('W', Bytes({1, 0})) +
               Frame('E', Bytes({0, 0})));
  // Nothing more comes: the begun frame is none, and what follows it is read.
  decoder.Idle();
  EXPECT_EQ(heard.lines, (std::vector<std::string>{"wait 1", "ended 0 0"}));
  EXPECT_EQ(decoder.Counts().dropped, 1u);
  EXPECT_EQ(decoder.Counts().skipped, 5u + 2u);
}

TEST(DosChannelTest, CommandsAreFramedForTheAgent) {
  EXPECT_EQ(KeyCommand(13, 0x1C), Bytes({0xA5, 'K', 2, 13, 0x1C, 'K' + 2 + 13 + 0x1C}));
  EXPECT_EQ(RunCommand(2, 7, 'C', "C:\\A.EXE", " /x"),
            Frame('X', std::string("\2\7CC:\\A.EXE\0 /x", 15)));
  // The tail is cut where DOS cuts it; a NUL cannot be in a path.
  EXPECT_EQ(RunCommand(0, 1, 'A', "A", std::string(200, 'w')),
            Frame('X', std::string("\0\1AA\0", 5) + std::string(126, 'w')));
  EXPECT_EQ(RunCommand(0, 1, 'A', std::string("A\0B", 3), ""), "");
  EXPECT_EQ(DirectoryCommand("C:\\TALVEK", true), Frame('D', "\1C:\\TALVEK"));
  EXPECT_EQ(PrepareCommand("Z:\\MOUNT.COM", "-u A"),
            Frame('P', std::string("Z:\\MOUNT.COM\0-u A", 17)));
  EXPECT_EQ(PrepareCommand("Z:\\IMGMOUNT.COM", std::string(300, 'p')).size(),
            PrepareCommand("Z:\\IMGMOUNT.COM", std::string(126, 'p')).size());
}

}  // namespace
}  // namespace einricht

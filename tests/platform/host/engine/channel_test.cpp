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
  void Scroll(int rows) override { Add("scroll " + std::to_string(rows)); }
  void Output(std::string_view text) override { Add("output " + std::string(text)); }
  void OutputFileEnded(int file, std::size_t length) override {
    Add("file " + std::to_string(file) + " ended at " + std::to_string(length));
  }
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

// The run under way, and the one the agent took before it.
constexpr std::uint32_t kRun = 0x1234ABCD;
constexpr std::uint32_t kTaken = 0x00000055;

std::string Frame(char type, const std::string& payload, std::uint32_t run = kRun) {
  return EncodeFrame(static_cast<std::uint8_t>(type), run, payload);
}

// A decoder in the middle of run kRun.
struct Listening {
  Listening() { decoder.Expect(kRun, kTaken); }
  Heard heard;
  ChannelDecoder decoder{heard};
};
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
      {Frame('H', Bytes({1}), kTaken), "hello 1"},
      {Frame('M', Bytes({3, 80, 25})), "mode 3 text"},
      {Frame('M', Bytes({7, 80, 25})), "mode 7 text"},
      {Frame('M', Bytes({3, 80, 50})), "mode 3 other"},
      {Frame('M', Bytes({0x13, 40, 25})), "mode 19 other"},
      {Frame('R', Bytes({24, 78, 'a', 0x1F, 'b', 0x8E})), "cells 24,78 a/31 b/142"},
      {Frame('T', Bytes({0, 0, 0x70, 'O', 'K'})), "cells 0,0 O/112 K/112"},
      {Frame('F', Bytes({2, 77, 3, '-', 7})), "cells 2,77 -/7 -/7 -/7"},
      {Frame('C', Bytes({79, 25, 0x20, 7})), "cursor 79,25 32-7"},
      {Frame('S', Bytes({24})), "scroll 24"},
      {Frame('O', "Hallo\r\n"), "output Hallo\r\n"},
      {Frame('Y', Bytes({1, 0x00, 0x80})), "file 1 ended at 32768"},
      {Frame('W', Bytes({255, 0})), "wait 255"},
      {Frame('W', Bytes({3, 1})), "wait 3 blocked"},
      {Frame('E', Bytes({3, 0})), "ended 3 0"},
      {Frame('N', Bytes({8})), "not started 8"},
  };
  for (const Case& c : cases) {
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, c.frame.size()}) {
      Listening listening;
      for (std::size_t at = 0; at < c.frame.size(); at += piece)
        listening.decoder.Feed(std::string_view(c.frame).substr(at, piece));
      EXPECT_EQ(listening.heard.lines, std::vector<std::string>{c.heard})
          << c.heard << " in " << piece;
      EXPECT_EQ(listening.decoder.Counts().frames, 1u);
      EXPECT_EQ(listening.decoder.Counts().dropped, 0u);
    }
  }
}

TEST(DosChannelTest, BadFramesAreDroppedAndCountedAndTheNextOneIsRead) {
  std::string wrong_sum = Frame('H', Bytes({1}), kTaken);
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
      Frame('S', Bytes({0})),                        // no scroll
      Frame('S', Bytes({25})),                       // the whole page and more
      Frame('Y', Bytes({2, 0, 0})),                  // no such file
      Frame('Y', Bytes({0, 1, 0x80})),               // longer than a file may be
  };
  for (const std::string& bad : cases) {
    Listening listening;
    listening.decoder.Feed(bad + Frame('W', Bytes({4, 0})));
    EXPECT_EQ(listening.heard.lines, std::vector<std::string>{"wait 4"});
    EXPECT_EQ(listening.decoder.Counts().dropped, 1u);
    EXPECT_EQ(listening.decoder.Counts().frames, 1u);
  }
}

// Whatever another program sends in the agent's format, under a number it cannot know, speaks
// for no run: a program's forged end or hello, the last run's late frames.
TEST(DosChannelTest, FramesOfAnotherRunAreDroppedAndCounted) {
  const std::string cases[] = {
      Frame('E', Bytes({0, 0}), kTaken),         // the last run's end
      Frame('E', Bytes({0, 0}), 0),              // a run's end before any run
      Frame('E', Bytes({0, 0}), kRun ^ 1),       // a guess
      Frame('H', Bytes({kAgentVersion}), kRun),  // a hello under the run under way
      Frame('H', Bytes({kAgentVersion}), 0),     // the hello of an agent that took no run
      Frame('O', "Druckertest", kTaken),
  };
  for (const std::string& foreign : cases) {
    Listening listening;
    listening.decoder.Feed(foreign + Frame('W', Bytes({4, 0})));
    EXPECT_EQ(listening.heard.lines, std::vector<std::string>{"wait 4"});
    EXPECT_EQ(listening.decoder.Counts().foreign, 1u);
    EXPECT_EQ(listening.decoder.Counts().dropped, 0u);
  }
  // Before a run is under way nothing speaks for one.
  Heard heard;
  ChannelDecoder decoder(heard);
  decoder.Feed(Frame('E', Bytes({0, 0})) + Frame('H', Bytes({kAgentVersion}), kTaken));
  EXPECT_TRUE(heard.lines.empty());
  EXPECT_EQ(decoder.Counts().foreign, 2u);
}

// Every kind's bounds are the table's: a payload a byte shorter or longer is no such frame.
TEST(DosChannelTest, AFrameOutsideItsKindsLengthsIsDropped) {
  for (const FrameKind& kind : kAgentFrames) {
    SCOPED_TRACE(kind.name);
    for (std::size_t length : {std::size_t{kind.shortest} - 1, std::size_t{kind.longest} + 1}) {
      if (length > kLongestPayload) continue;
      Listening listening;
      listening.decoder.Feed(EncodeFrame(kind.type, kRun, std::string(length, '\1')) +
                             Frame('W', Bytes({4, 0})));
      EXPECT_EQ(listening.heard.lines, std::vector<std::string>{"wait 4"}) << length;
      EXPECT_EQ(listening.decoder.Counts().dropped, 1u);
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
  expected += static_cast<char>(std::size(kRunRecords));
  for (std::span<const FrameKind> table :
       {std::span<const FrameKind>(kAgentFrames), std::span<const FrameKind>(kHostFrames),
        std::span<const FrameKind>(kRunRecords)}) {
    for (const FrameKind& kind : table) {
      expected += static_cast<char>(kind.type);
      expected += static_cast<char>(kind.shortest);
      expected += static_cast<char>(kind.longest);
    }
  }
  EXPECT_EQ(agent.substr(at, expected.size()), expected);
}

TEST(DosChannelTest, AStrayStartByteCostsNoFrameBehindIt) {
  Listening listening;
  ChannelDecoder& decoder = listening.decoder;
  const std::vector<std::string>& heard_lines = listening.heard.lines;
  // A start byte whose length would swallow the frames after it, and noise before it.
  decoder.Feed("noise" + Bytes({0xA5, 'O', 200}) + Frame('W', Bytes({1, 0})) +
               Frame('E', Bytes({0, 0})));
  // Nothing more comes: the begun frame is none, and what follows it is read.
  decoder.Idle();
  EXPECT_EQ(heard_lines, (std::vector<std::string>{"wait 1", "ended 0 0"}));
  EXPECT_EQ(decoder.Counts().dropped, 1u);
  EXPECT_EQ(decoder.Counts().skipped, 5u + 2u);
}

TEST(DosChannelTest, CommandsAreFramedForTheAgent) {
  EXPECT_EQ(KeyCommand(kRun, 13, 0x1C),
            Bytes({0xA5, 'K', 2, 0xCD, 0xAB, 0x34, 0x12, 13, 0x1C,
                   ('K' + 2 + 0xCD + 0xAB + 0x34 + 0x12 + 13 + 0x1C) & 0xFF}));
  // The run command names its file's length and sum.
  const std::string records =
      DirectoryRecord("C:\\TALVEK", true) + ProgramRecord('C', "C:\\A.EXE", " /x");
  EXPECT_EQ(records, std::string("D\x0a\1C:\\TALVEK") + std::string("X\x0d"
                                                                    "CC:\\A.EXE\0 /x",
                                                                    15));
  EXPECT_EQ(RunFileSum("\xff\xff\x02"), 0x0200);
  const std::uint16_t sum = RunFileSum(records);
  EXPECT_EQ(RunCommand(kRun, records),
            Frame('X', Bytes({static_cast<int>(records.size()), 0, sum & 0xFF, sum >> 8})));
  // The tail is cut where DOS cuts it; a NUL cannot be in a path.
  EXPECT_EQ(ProgramRecord('A', "A", std::string(200, 'w')), std::string("X\x81"
                                                                        "AA\0",
                                                                        5) +
                                                                std::string(126, 'w'));
  EXPECT_EQ(ProgramRecord('A', std::string("A\0B", 3), ""), "");
  EXPECT_EQ(DirectoryRecord(std::string("C:\\A\0B", 6), false), "");
  EXPECT_EQ(PrepareRecord("Z:\\MOUNT.COM", "-u A"), std::string("P\x11Z:\\MOUNT.COM\0-u A", 19));
  EXPECT_EQ(PrepareRecord("Z:\\IMGMOUNT.COM", std::string(300, 'p')).size(),
            PrepareRecord("Z:\\IMGMOUNT.COM", std::string(126, 'p')).size());
}

}  // namespace
}  // namespace einricht

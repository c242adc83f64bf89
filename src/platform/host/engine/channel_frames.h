// The frames between einricht and its resident DOS agent, defined once: their types, the
// lengths of their payloads and the channel's limits. The agent's sources take them from the
// include the build generates from this header (tools/agent_equates.cpp), so a frame added
// here is the same frame at both ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/host/engine/dos_engine.h"
#include "platform/text_screen.h"

namespace einricht {

// A frame: kFrameStart, its type, the payload's length, the payload, and the low byte of the
// sum of type, length and payload.
inline constexpr std::uint8_t kFrameStart = 0xA5;
inline constexpr std::size_t kFrameHeader = 3;  // start, type, length
inline constexpr std::size_t kLongestPayload = 255;
// What the agent's hello says; a new one for each change of the frames.
inline constexpr std::uint8_t kAgentVersion = 3;
// The agent keeps a run's preparing frames, each with two bytes of its own, in this much.
inline constexpr std::size_t kAgentCommandRoom = 4096;

// What the agent sends.
enum class AgentMessage : std::uint8_t {
  kHello = 'H',   // version; said until the first run comes
  kMode = 'M',    // video mode, columns, rows
  kCells = 'R',   // row, column, then character and attribute of each cell
  kText = 'T',    // row, column, attribute, then the characters
  kFill = 'F',    // row, column, count, character, attribute
  kCursor = 'C',  // column, row, start line, end line (the BIOS's cursor shape)
  kOutput = 'O',  // what the program wrote through DOS to the console
  // The program waits for a key: the count of keys taken in, modulo 256; 1 when it blocks in a
  // key read, 0 when it polls for one.
  kKeyWait = 'W',
  kEnded = 'E',       // errorlevel, how the program ended (DOS function 4Dh's AH)
  kNotStarted = 'N',  // the DOS code of the failed start
};

// What einricht sends.
enum class HostCommand : std::uint8_t {
  kKey = 'K',  // ASCII code, scan code: one entry of the BIOS keyboard buffer
  // Before a run, in order: a drive's current directory, its listing dropped first when bit 0
  // of the flags is set (host changes show then); and a program of the engine's own run unseen
  // (a diskette changed in its drive).
  kDirectory = 'D',  // flags, the directory with its drive ("C:\TALVEK")
  kPrepare = 'P',    // the program's DOS path, a NUL, its command tail
  // The run: the count of frames sent for it before, the run's number (1-255, another than
  // the last run's), the current drive's letter, the program's DOS path, a NUL, the command
  // tail (at most kDosTailLength). A count that is not the agent's drops the run with its
  // frames: they are sent again on the next hello; the last run's number again drops it as
  // sent twice.
  kRun = 'X',
  kQuit = 'Q',  // the agent restores what it changed and ends
};

// A kind of frame: its name in the agent's sources, its type, and the shortest and longest
// payload it may have. Anything else is no such frame.
struct FrameKind {
  std::string_view name;
  std::uint8_t type;
  std::uint8_t shortest;
  std::uint8_t longest;
};

constexpr FrameKind Kind(std::string_view name, AgentMessage type, std::size_t shortest,
                         std::size_t longest) {
  return {name, static_cast<std::uint8_t>(type), static_cast<std::uint8_t>(shortest),
          static_cast<std::uint8_t>(longest)};
}
constexpr FrameKind Kind(std::string_view name, HostCommand type, std::size_t shortest,
                         std::size_t longest) {
  return {name, static_cast<std::uint8_t>(type), static_cast<std::uint8_t>(shortest),
          static_cast<std::uint8_t>(longest)};
}

inline constexpr FrameKind kAgentFrames[] = {
    Kind("AGENT_HELLO", AgentMessage::kHello, 1, 1),
    Kind("AGENT_MODE", AgentMessage::kMode, 3, 3),
    Kind("AGENT_CELLS", AgentMessage::kCells, 4, 2 + 2 * kScreenColumns),
    Kind("AGENT_TEXT", AgentMessage::kText, 4, 3 + kScreenColumns),
    Kind("AGENT_FILL", AgentMessage::kFill, 5, 5),
    Kind("AGENT_CURSOR", AgentMessage::kCursor, 4, 4),
    Kind("AGENT_OUTPUT", AgentMessage::kOutput, 1, kLongestPayload),
    Kind("AGENT_KEY_WAIT", AgentMessage::kKeyWait, 2, 2),
    Kind("AGENT_ENDED", AgentMessage::kEnded, 2, 2),
    Kind("AGENT_NOT_STARTED", AgentMessage::kNotStarted, 1, 1),
};

inline constexpr FrameKind kHostFrames[] = {
    Kind("HOST_KEY", HostCommand::kKey, 2, 2),
    Kind("HOST_DIRECTORY", HostCommand::kDirectory, 1, kLongestPayload),
    Kind("HOST_PREPARE", HostCommand::kPrepare, 1, kLongestPayload),
    Kind("HOST_RUN", HostCommand::kRun, 5, kLongestPayload),
    Kind("HOST_QUIT", HostCommand::kQuit, 0, 0),
};

// The limits both ends keep, by their names in the agent's sources.
struct ChannelLimit {
  std::string_view name;
  std::size_t value;
};

inline constexpr ChannelLimit kChannelLimits[] = {
    {"FRAME_START", kFrameStart},         {"FRAME_HEADER", kFrameHeader},
    {"LONGEST_PAYLOAD", kLongestPayload}, {"AGENT_VERSION", kAgentVersion},
    {"COMMANDS_SIZE", kAgentCommandRoom}, {"TAIL_LENGTH", kDosTailLength},
};

// Where the agent's image holds the table of kinds it was built with: this marker, the counts
// of both tables, then type, shortest and longest of each kind in their order.
inline constexpr std::string_view kFrameKindsMarker = "FRAMES";

// The kind of an agent's frame of `type`; null for a type the agent does not send.
constexpr const FrameKind* AgentFrameKind(std::uint8_t type) {
  for (const FrameKind& kind : kAgentFrames) {
    if (kind.type == type) return &kind;
  }
  return nullptr;
}

}  // namespace einricht

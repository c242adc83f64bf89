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

// A frame: kFrameStart, its type, the payload's length, the run's number (four bytes, low byte
// first), the payload, and the low byte of the sum of all between kFrameStart and the sum. The
// number is the host's, random for each run (0 is none yet): a frame of another run is none.
inline constexpr std::uint8_t kFrameStart = 0xA5;
inline constexpr std::size_t kRunNumberLength = 4;
inline constexpr std::size_t kFrameHeader = 3 + kRunNumberLength;  // start, type, length, run
inline constexpr std::size_t kLongestPayload = 255;
// What the agent's hello says; a new one for each change of the frames.
inline constexpr std::uint8_t kAgentVersion = 5;
// The agent's serial line: DOSBox's fourth port, whose BIOS entry the agent clears, on an
// interrupt no other device of the engine's uses; the ports before it go nowhere.
inline constexpr int kAgentComPort = 4;
inline constexpr std::size_t kAgentPortBase = 0x2E8;
inline constexpr int kAgentIrq = 5;
// A run's records, read by the agent from this file on its private drive (the engine tells the
// agent its DOS path), fit this much.
inline constexpr char kRunFileName[] = "RUN.DAT";
inline constexpr std::size_t kAgentCommandRoom = 4096;
// The keys typed before a run's program could take them that it finds in its buffer, as the
// BIOS's keyboard buffer holds them.
inline constexpr std::size_t kTypedAheadKeys = 15;

// What the agent sends.
enum class AgentMessage : std::uint8_t {
  // The version; said, with the number of the run it took last, until a run comes.
  kHello = 'H',
  kMode = 'M',    // video mode, columns, rows
  kCells = 'R',   // row, column, then character and attribute of each cell
  kText = 'T',    // row, column, attribute, then the characters
  kFill = 'F',    // row, column, count, character, attribute
  kScroll = 'S',  // the page moved up by this many rows; those below are blank (20h, 07h)
  kCursor = 'C',  // column, row, start line, end line (the BIOS's cursor shape)
  kOutput = 'O',  // what the program wrote through DOS to the console (no output file)
  // The output file (0 or 1) is full at its length (low byte first): the copy goes on in the
  // other. The agent writes the text copy to kOutputFileNames in its private directory.
  kOutputFileEnded = 'Y',
  // The program waits for a key: the count of keys taken in, modulo 256; 1 when it blocks in a
  // key read, 0 when it polls for one.
  kKeyWait = 'W',
  kEnded = 'E',       // errorlevel, how the program ended (DOS function 4Dh's AH)
  kNotStarted = 'N',  // the DOS code of the failed start
};

// What einricht sends over the line.
enum class HostCommand : std::uint8_t {
  kKey = 'K',  // ASCII code, scan code: one entry of the BIOS keyboard buffer
  // The run, under a new number: the length and the 16-bit sum (low bytes first) of the run
  // file the agent then reads. A run sent again under the number taken is dropped; one that
  // comes while a program runs is dropped too, and a hello asks for it once that one ended.
  kRun = 'X',
  kQuit = 'Q',            // the agent restores what it changed and ends
  kOutputFileFree = 'F',  // the output file (0 or 1) is read and emptied: it may be written again
};

// The screen crosses the line while the program runs (else only at its key waits and its end);
// the text copy is wanted.
inline constexpr std::uint8_t kViewScreen = 1, kViewText = 2;
inline constexpr const char* kOutputFileNames[2] = {"OUT0.TXT", "OUT1.TXT"};
// The most the agent writes to one output file.
inline constexpr std::size_t kOutputFileLimit = 32768;

// What a run file holds: records of a type, a length (0-255) and that many bytes, in order,
// the program last. Too long for the agent's room, or another length or sum than the run
// command's, it is no run: a hello asks for it again.
enum class RunRecord : std::uint8_t {
  // A drive's current directory, its listing dropped first when bit 0 of the flags is set
  // (host changes show then).
  kDirectory = 'D',  // flags, the directory with its drive ("C:\TALVEK")
  // A program of the engine's own run unseen (a diskette changed in its drive).
  kPrepare = 'P',  // the program's DOS path, a NUL, its command tail
  // The current drive's letter, the program's DOS path, a NUL, the command tail (at most
  // kDosTailLength).
  kProgram = 'X',
  kView = 'V',  // what is wanted of the run, kViewScreen | kViewText
};

// A kind of frame: its name in the agent's sources, its type, and the shortest and longest
// payload it may have. Anything else is no such frame.
struct FrameKind {
  std::string_view name;
  std::uint8_t type;
  std::uint8_t shortest;
  std::uint8_t longest;
};

// Of AgentMessage, HostCommand or RunRecord.
template <typename Type>
constexpr FrameKind Kind(std::string_view name, Type type, std::size_t shortest,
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
    Kind("AGENT_SCROLL", AgentMessage::kScroll, 1, 1),
    Kind("AGENT_CURSOR", AgentMessage::kCursor, 4, 4),
    Kind("AGENT_OUTPUT", AgentMessage::kOutput, 1, kLongestPayload),
    Kind("AGENT_OUTPUT_ENDED", AgentMessage::kOutputFileEnded, 3, 3),
    Kind("AGENT_KEY_WAIT", AgentMessage::kKeyWait, 2, 2),
    Kind("AGENT_ENDED", AgentMessage::kEnded, 2, 2),
    Kind("AGENT_NOT_STARTED", AgentMessage::kNotStarted, 1, 1),
};

inline constexpr FrameKind kHostFrames[] = {
    Kind("HOST_KEY", HostCommand::kKey, 2, 2),
    Kind("HOST_RUN", HostCommand::kRun, 4, 4),
    Kind("HOST_QUIT", HostCommand::kQuit, 0, 0),
    Kind("HOST_OUTPUT_FREE", HostCommand::kOutputFileFree, 1, 1),
};

inline constexpr FrameKind kRunRecords[] = {
    Kind("RECORD_DIRECTORY", RunRecord::kDirectory, 1, kLongestPayload),
    Kind("RECORD_PREPARE", RunRecord::kPrepare, 1, kLongestPayload),
    Kind("RECORD_PROGRAM", RunRecord::kProgram, 3, kLongestPayload),
    Kind("RECORD_VIEW", RunRecord::kView, 1, 1),
};

// The limits both ends keep, by their names in the agent's sources.
struct ChannelLimit {
  std::string_view name;
  std::size_t value;
};

inline constexpr ChannelLimit kChannelLimits[] = {
    {"FRAME_START", kFrameStart},         {"RUN_NUMBER_LENGTH", kRunNumberLength},
    {"FRAME_HEADER", kFrameHeader},       {"LONGEST_PAYLOAD", kLongestPayload},
    {"AGENT_VERSION", kAgentVersion},     {"COM_PORT", kAgentComPort},
    {"COM_BASE", kAgentPortBase},         {"COM_IRQ", kAgentIrq},
    {"COMMANDS_SIZE", kAgentCommandRoom}, {"TYPED_AHEAD_KEYS", kTypedAheadKeys},
    {"TAIL_LENGTH", kDosTailLength},      {"OUTPUT_LIMIT", kOutputFileLimit},
    {"VIEW_SCREEN", kViewScreen},         {"VIEW_TEXT", kViewText},
    {"SCREEN_COLUMNS", kScreenColumns},   {"MOST_ROWS", kMostRows},
};

// Where the agent's image holds the table of kinds it was built with: this marker, the counts
// of the three tables, then type, shortest and longest of each kind in their order.
inline constexpr std::string_view kFrameKindsMarker = "FRAMES";

// The kind of an agent's frame of `type`; null for a type the agent does not send.
constexpr const FrameKind* AgentFrameKind(std::uint8_t type) {
  for (const FrameKind& kind : kAgentFrames) {
    if (kind.type == type) return &kind;
  }
  return nullptr;
}

}  // namespace einricht

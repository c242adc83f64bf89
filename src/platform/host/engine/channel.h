// The wire format between einricht and its resident DOS agent (agent/agent.asm) on the engine's
// serial line, and the decoder of what the agent sends. Whatever arrives may come from a
// program on a diskette: frames are bounded, every field is checked, and anything else is
// dropped and counted.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/text_screen.h"

namespace einricht {

// A frame: kFrameStart, its type, the payload's length (0-255), the payload, and the low byte
// of the sum of type, length and payload.
constexpr std::uint8_t kFrameStart = 0xA5;
constexpr std::size_t kLongestPayload = 255;

// What the agent sends.
enum class AgentMessage : std::uint8_t {
  kHello = 'H',   // version; said until the first run comes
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
  kKeyWait = 'W',     // the program waits for a key; the count of keys taken in, modulo 256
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
  // tail (at most 126). A count that is not the agent's drops the run with its frames: they are
  // sent again on the next hello; the last run's number again drops it as sent twice.
  kRun = 'X',
  kQuit = 'Q',  // the agent restores what it changed and ends
  // Before a run: what is wanted of it, kViewScreen | kViewText.
  kView = 'V',
  kOutputFileFree = 'F',  // the output file (0 or 1) is read and emptied: it may be written again
};

// The screen crosses the line while the program runs (else only at its key waits and its end);
// the text copy is wanted.
constexpr std::uint8_t kViewScreen = 1, kViewText = 2;
inline constexpr const char* kOutputFileNames[2] = {"OUT0.TXT", "OUT1.TXT"};
// The most the agent writes to one output file.
constexpr std::size_t kOutputFileLimit = 32768;

std::string EncodeFrame(std::uint8_t type, std::string_view payload);
std::string KeyCommand(std::uint8_t ascii, std::uint8_t scan);
std::string DirectoryCommand(std::string_view directory, bool rescan);
// Empty when the program path holds a NUL, which no DOS path can, or does not fit a frame.
std::string PrepareCommand(std::string_view program, std::string_view tail);
std::string ViewCommand(std::uint8_t flags);
std::string OutputFileFreeCommand(int file);
std::string RunCommand(std::uint8_t preparing, std::uint8_t number, char drive,
                       std::string_view program, std::string_view tail);

// What the decoder makes of the agent's frames; each call carries only checked values.
class AgentListener {
 public:
  virtual ~AgentListener() = default;
  virtual void Hello(int version) = 0;
  // Whether the screen is an 80x25 text mode, the only kind mirrored.
  virtual void Mode(int mode, bool text_80x25) = 0;
  // Cells of one row from `column` on (0-based); always inside 80x25.
  virtual void Cells(int row, int column, std::span<const Cell> cells) = 0;
  // 1 to the rows less one.
  virtual void Scroll(int rows) = 0;
  // column and row 0-based, either may lie outside the screen (a cursor moved away is hidden).
  virtual void Cursor(int column, int row, CursorShape shape) = 0;
  virtual void Output(std::string_view cp437) = 0;
  virtual void OutputFileEnded(int file, std::size_t length) = 0;
  virtual void KeyWait(std::uint8_t keys_taken) = 0;
  virtual void Ended(int errorlevel, int how) = 0;
  virtual void NotStarted(int dos_code) = 0;
};

struct ChannelCounts {
  std::uint64_t frames = 0;   // well-formed and passed on
  std::uint64_t dropped = 0;  // frames with a wrong sum, an unknown type or bad fields
  std::uint64_t skipped = 0;  // bytes outside any frame
};

// Splits the byte stream into frames, whatever pieces it comes in.
class ChannelDecoder {
 public:
  explicit ChannelDecoder(AgentListener& listener) : listener_(listener) {}
  void Feed(std::string_view bytes);
  // Nothing came for a while: a frame begun and not finished is none (its start byte was
  // stray), and what follows it is read afresh.
  void Idle();
  const ChannelCounts& Counts() const { return counts_; }

 private:
  void Parse(bool idle);
  void Dispatch(std::uint8_t type, std::string_view payload);

  AgentListener& listener_;
  ChannelCounts counts_;
  std::string buffer_;  // from the first byte not yet decoded; at most one frame's length
};

}  // namespace einricht

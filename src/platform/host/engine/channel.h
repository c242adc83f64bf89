// The frames between einricht and its resident DOS agent (agent/agent.asm) on the engine's
// serial line (defined in channel_frames.h), and the decoder of what the agent sends. Whatever
// arrives may come from a program on a diskette: frames are bounded, every field is checked, and
// anything else is dropped and counted.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/host/engine/channel_frames.h"
#include "platform/text_screen.h"

namespace einricht {

std::string EncodeFrame(std::uint8_t type, std::uint32_t run, std::string_view payload);
std::string KeyCommand(std::uint32_t run, std::uint8_t ascii, std::uint8_t scan);
// The run command for the run file `records`.
std::string RunCommand(std::uint32_t run, std::string_view records);
std::uint16_t RunFileSum(std::string_view records);

// The records of a run file. Empty when a path holds a NUL, which no DOS path can, or the
// record does not fit.
std::string DirectoryRecord(std::string_view directory, bool rescan);
std::string PrepareRecord(std::string_view program, std::string_view tail);
std::string ProgramRecord(char drive, std::string_view program, std::string_view tail);
// What is wanted of the run: kViewScreen | kViewText.
std::string ViewRecord(std::uint8_t flags);
std::string OutputFileFreeCommand(std::uint32_t run, int file);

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
  // `blocked`: in a key read, not polling.
  virtual void KeyWait(std::uint8_t keys_taken, bool blocked) = 0;
  virtual void Ended(int errorlevel, int how) = 0;
  virtual void NotStarted(int dos_code) = 0;
};

struct ChannelCounts {
  std::uint64_t frames = 0;   // well-formed and passed on
  std::uint64_t dropped = 0;  // frames with a wrong sum, an unknown type or bad fields
  std::uint64_t foreign = 0;  // well-formed, but of another run or of none under way
  std::uint64_t skipped = 0;  // bytes outside any frame
};

// Splits the byte stream into frames, whatever pieces it comes in.
class ChannelDecoder {
 public:
  explicit ChannelDecoder(AgentListener& listener) : listener_(listener) {}
  // The frames that count from now on: those of run `run`, and the hellos of an agent whose
  // last run was `taken` (0: none yet). Before the first call none counts.
  void Expect(std::uint32_t run, std::uint32_t taken);
  void Feed(std::string_view bytes);
  // Nothing came for a while: a frame begun and not finished is none (its start byte was
  // stray), and what follows it is read afresh.
  void Idle();
  const ChannelCounts& Counts() const { return counts_; }

 private:
  void Parse(bool idle);
  void Dispatch(std::uint8_t type, std::uint32_t run, std::string_view payload);

  AgentListener& listener_;
  ChannelCounts counts_;
  bool expecting_ = false;
  std::uint32_t run_ = 0;
  std::uint32_t taken_ = 0;
  std::string buffer_;  // from the first byte not yet decoded; at most one frame's length
};

}  // namespace einricht

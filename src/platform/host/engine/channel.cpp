// The frames between einricht and its DOS agent: encoding, and the checked decoding of what
// the agent (or a program in its place) sends.
#include "platform/host/engine/channel.h"

#include <array>

namespace einricht {
namespace {

// The sum wraps modulo 256. EncodeFrame and Parse both take it from here, so sender and reader
// agree on it.
std::uint8_t SumOf(std::string_view bytes) {
  std::uint8_t sum = 0;
  for (unsigned char c : bytes) sum = static_cast<std::uint8_t>(sum + c);
  return sum;
}

// The cast matters where char is signed: a start byte A5h would otherwise read as negative and
// never equal kFrameStart. The index is not checked, so callers must know the length first.
std::uint8_t At(std::string_view bytes, std::size_t index) {
  return static_cast<std::uint8_t>(bytes[index]);
}

// A row's cells from `column` on, `count` of them, fit the screen.
bool FitsRow(int row, int column, std::size_t count) {
  // Column 78 takes two cells but not three. Dispatch relies on this bound to keep its arrays of
  // kScreenColumns cells from overrunning.
  return row < kScreenRows && column < kScreenColumns && count >= 1 &&
         static_cast<std::size_t>(column) + count <= kScreenColumns;
}

}  // namespace

std::string EncodeFrame(std::uint8_t type, std::uint32_t run, std::string_view payload) {
  // The length field is one byte, so a longer payload is cut to 255 to keep field and content in
  // step.
  if (payload.size() > kLongestPayload) payload = payload.substr(0, kLongestPayload);
  std::string frame;
  frame.reserve(payload.size() + kFrameHeader + 1);
  frame += static_cast<char>(kFrameStart);
  frame += static_cast<char>(type);
  frame += static_cast<char>(payload.size());
  for (std::size_t i = 0; i < kRunNumberLength; ++i) frame += static_cast<char>(run >> (8 * i));
  frame += payload;
  // The start byte stays out of the sum. Key 61h with scan 1Eh for run 1 gives A5 4B 02 01 00 00
  // 00 61 1E, then the sum CD.
  frame += static_cast<char>(SumOf(std::string_view(frame).substr(1)));
  return frame;
}

std::string KeyCommand(std::uint32_t run, std::uint8_t ascii, std::uint8_t scan) {
  // The view is given its length of 2 explicitly, because an extended key has ASCII code 0 and a
  // NUL-terminated reading would stop there.
  const char payload[2] = {static_cast<char>(ascii), static_cast<char>(scan)};
  return EncodeFrame(static_cast<std::uint8_t>(HostCommand::kKey), run,
                     std::string_view(payload, 2));
}

std::uint16_t RunFileSum(std::string_view records) {
  std::uint16_t sum = 0;
  for (unsigned char c : records) sum = static_cast<std::uint16_t>(sum + c);
  return sum;
}

std::string RunCommand(std::uint32_t run, std::string_view records) {
  const std::size_t length = records.size();
  const std::uint16_t sum = RunFileSum(records);
  // Low bytes come first: a length of 300 (012Ch) is sent as 2C 01.
  const char payload[4] = {static_cast<char>(length), static_cast<char>(length >> 8),
                           static_cast<char>(sum), static_cast<char>(sum >> 8)};
  return EncodeFrame(static_cast<std::uint8_t>(HostCommand::kRun), run,
                     std::string_view(payload, 4));
}

namespace {

std::string Record(RunRecord type, std::string_view payload) {
  // An oversized record is refused, not cut as in EncodeFrame, since a shortened path would name
  // something else.
  if (payload.size() > kLongestPayload) return {};
  std::string record(1, static_cast<char>(type));
  record += static_cast<char>(payload.size());
  record += payload;
  return record;
}

std::string ProgramRecordOf(RunRecord type, std::string prefix, std::string_view program,
                            std::string_view tail) {
  // The first NUL in the payload separates program from tail, so one inside the path would move
  // that boundary.
  if (program.find('\0') != std::string_view::npos) return {};
  std::string payload = std::move(prefix);
  payload += program;
  payload += '\0';
  // Only the tail is shortened; a program path too long for the record makes Record return an
  // empty string.
  payload += tail.substr(0, kDosTailLength);
  return Record(type, payload);
}

}  // namespace

std::string ViewRecord(std::uint8_t flags) {
  return Record(RunRecord::kView, std::string(1, static_cast<char>(flags)));
}

std::string OutputFileFreeCommand(std::uint32_t run, int file) {
  const char payload[1] = {static_cast<char>(file)};
  return EncodeFrame(static_cast<std::uint8_t>(HostCommand::kOutputFileFree), run,
                     std::string_view(payload, 1));
}

std::string DirectoryRecord(std::string_view directory, bool rescan) {
  if (directory.find('\0') != std::string_view::npos) return {};
  // The flags byte leads, with rescan in bit 0. The directory needs no NUL after it, as the
  // record's length ends it.
  std::string payload(1, rescan ? '\1' : '\0');
  payload += directory;
  return Record(RunRecord::kDirectory, payload);
}

std::string PrepareRecord(std::string_view program, std::string_view tail) {
  return ProgramRecordOf(RunRecord::kPrepare, {}, program, tail);
}

std::string ProgramRecord(char drive, std::string_view program, std::string_view tail) {
  return ProgramRecordOf(RunRecord::kProgram, std::string(1, drive), program, tail);
}

// The buffer and the counts are left alone. A frame still incomplete in the buffer is judged by
// the new numbers, because Dispatch compares them only once it is whole.
void ChannelDecoder::Expect(std::uint32_t run, std::uint32_t taken) {
  expecting_ = true;
  run_ = run;
  taken_ = taken;
}

void ChannelDecoder::Feed(std::string_view bytes) {
  buffer_ += bytes;
  Parse(false);
}

void ChannelDecoder::Idle() {
  Parse(true);
}

// A start byte whose frame proves false is dropped alone, and the search goes on right after
// it, so a stray start byte costs no genuine frame behind it.
void ChannelDecoder::Parse(bool idle) {
  // Everything before position is settled and is erased in one go after the loop. The views taken
  // in the loop point into buffer_, so a listener must not feed this decoder from a callback, and
  // must copy any output it keeps.
  std::size_t position = 0;
  while (position < buffer_.size()) {
    const std::string_view rest = std::string_view(buffer_).substr(position);
    if (At(rest, 0) != kFrameStart) {
      ++counts_.skipped;
      ++position;
      continue;
    }
    // Until the whole header is there, the longest payload is assumed, so the next test finds the
    // frame incomplete (fewer than 7 bytes against 263).
    const std::size_t length = rest.size() >= kFrameHeader ? At(rest, 2) : kLongestPayload;
    if (rest.size() < kFrameHeader + length + 1) {
      // Leaving the loop keeps the partial frame for the next Feed. With idle set the loop never
      // stops early, so the buffer ends up empty.
      if (!idle) break;  // the rest is still coming
      ++counts_.dropped;
      ++position;
      continue;
    }
    // With a payload of 2, bytes 1 to 8 are summed and compared with byte 9.
    if (SumOf(rest.substr(1, kFrameHeader - 1 + length)) == At(rest, kFrameHeader + length)) {
      std::uint32_t run = 0;
      for (std::size_t i = 0; i < kRunNumberLength; ++i)
        run |= static_cast<std::uint32_t>(At(rest, 3 + i)) << (8 * i);
      Dispatch(At(rest, 1), run, rest.substr(kFrameHeader, length));
      // Once the sum matches, the whole frame is passed over even if Dispatch refuses it, so its
      // payload is not searched for start bytes.
      position += kFrameHeader + length + 1;
    } else {
      ++counts_.dropped;
      ++position;
    }
  }
  buffer_.erase(0, position);
}

// The table decides what length a frame of each type may have; the fields are checked here.
// Only the run under way speaks, and an agent waiting for it says hello.
void ChannelDecoder::Dispatch(std::uint8_t type, std::uint32_t run, std::string_view p) {
  const std::size_t n = p.size();
  const FrameKind* kind = AgentFrameKind(type);
  // The shortest length in the table is what keeps the fixed indexes below within the payload;
  // reading a further field means raising it there too.
  bool ok = kind != nullptr && n >= kind->shortest && n <= kind->longest;
  const bool hello = type == static_cast<std::uint8_t>(AgentMessage::kHello);
  // A hello carries the number of the run the agent took last, so it is compared with taken_, not
  // run_. Returning here keeps a foreign frame out of the other counts.
  if (ok && (!expecting_ || run != (hello ? taken_ : run_))) {
    ++counts_.foreign;
    return;
  }
  if (ok) {
    switch (static_cast<AgentMessage>(type)) {
      case AgentMessage::kHello:
        listener_.Hello(At(p, 0));
        break;
      case AgentMessage::kMode: {
        const int mode = At(p, 0);
        const bool text = (mode == 2 || mode == 3 || mode == 7) && At(p, 1) == kScreenColumns &&
                          At(p, 2) == kScreenRows;
        listener_.Mode(mode, text);
        break;
      }
      case AgentMessage::kCells:
        // An odd length would leave half a cell. Six bytes are row, column and two cells.
        if ((ok = n % 2 == 0 && FitsRow(At(p, 0), At(p, 1), (n - 2) / 2))) {
          std::array<Cell, kScreenColumns> cells;
          const std::size_t count = (n - 2) / 2;
          for (std::size_t i = 0; i < count; ++i)
            cells[i] = Cell{At(p, 2 + 2 * i), At(p, 3 + 2 * i)};
          listener_.Cells(At(p, 0), At(p, 1), std::span<const Cell>(cells.data(), count));
        }
        break;
      case AgentMessage::kText:
        // The characters start at byte 3 and share the attribute in byte 2.
        if ((ok = FitsRow(At(p, 0), At(p, 1), n - 3))) {
          std::array<Cell, kScreenColumns> cells;
          for (std::size_t i = 0; i < n - 3; ++i) cells[i] = Cell{At(p, 3 + i), At(p, 2)};
          listener_.Cells(At(p, 0), At(p, 1), std::span<const Cell>(cells.data(), n - 3));
        }
        break;
      case AgentMessage::kFill:
        if ((ok = FitsRow(At(p, 0), At(p, 1), At(p, 2)))) {
          std::array<Cell, kScreenColumns> cells;
          // The whole array is filled, but only the checked count is passed on.
          cells.fill(Cell{At(p, 3), At(p, 4)});
          listener_.Cells(At(p, 0), At(p, 1), std::span<const Cell>(cells.data(), At(p, 2)));
        }
        break;
      case AgentMessage::kScroll:
        if ((ok = At(p, 0) >= 1 && At(p, 0) < kScreenRows)) listener_.Scroll(At(p, 0));
        break;
      case AgentMessage::kOutputFileEnded:
        // Length bytes 00 80 give 32768, which is still accepted; 01 80 is refused.
        if ((ok = At(p, 0) <= 1 && At(p, 1) + 256u * At(p, 2) <= kOutputFileLimit))
          listener_.OutputFileEnded(At(p, 0), At(p, 1) + 256u * At(p, 2));
        break;
      case AgentMessage::kCursor:
        // Column precedes row here, unlike in the cell frames.
        listener_.Cursor(At(p, 0), At(p, 1), CursorShape{At(p, 2), At(p, 3)});
        break;
      case AgentMessage::kOutput:
        listener_.Output(p);
        break;
      case AgentMessage::kKeyWait:
        listener_.KeyWait(At(p, 0), At(p, 1) != 0);
        break;
      case AgentMessage::kEnded:
        listener_.Ended(At(p, 0), At(p, 1));
        break;
      case AgentMessage::kNotStarted:
        listener_.NotStarted(At(p, 0));
        break;
    }
  }
  // An unknown type, a wrong length or a refused field all end here as dropped, without the
  // listener having been called.
  ++(ok ? counts_.frames : counts_.dropped);
}

}  // namespace einricht

// The frames between einricht and its DOS agent: encoding, and the checked decoding of what
// the agent (or a program in its place) sends.
#include "platform/host/engine/channel.h"

#include <array>

namespace einricht {
namespace {

std::uint8_t SumOf(std::string_view bytes) {
  std::uint8_t sum = 0;
  for (unsigned char c : bytes) sum = static_cast<std::uint8_t>(sum + c);
  return sum;
}

std::uint8_t At(std::string_view bytes, std::size_t index) {
  return static_cast<std::uint8_t>(bytes[index]);
}

// A row's cells from `column` on, `count` of them, fit the screen.
bool FitsRow(int row, int column, std::size_t count) {
  return row < kScreenRows && column < kScreenColumns && count >= 1 &&
         static_cast<std::size_t>(column) + count <= kScreenColumns;
}

}  // namespace

std::string EncodeFrame(std::uint8_t type, std::string_view payload) {
  if (payload.size() > kLongestPayload) payload = payload.substr(0, kLongestPayload);
  std::string frame;
  frame.reserve(payload.size() + kFrameHeader + 1);
  frame += static_cast<char>(kFrameStart);
  frame += static_cast<char>(type);
  frame += static_cast<char>(payload.size());
  frame += payload;
  frame += static_cast<char>(SumOf(std::string_view(frame).substr(1)));
  return frame;
}

std::string KeyCommand(std::uint8_t ascii, std::uint8_t scan) {
  const char payload[2] = {static_cast<char>(ascii), static_cast<char>(scan)};
  return EncodeFrame(static_cast<std::uint8_t>(HostCommand::kKey), std::string_view(payload, 2));
}

namespace {

std::string ProgramFrame(HostCommand type, std::string prefix, std::string_view program,
                         std::string_view tail) {
  if (program.find('\0') != std::string_view::npos) return {};
  std::string payload = std::move(prefix);
  payload += program;
  payload += '\0';
  payload += tail.substr(0, kDosTailLength);
  if (payload.size() > kLongestPayload) return {};
  return EncodeFrame(static_cast<std::uint8_t>(type), payload);
}

}  // namespace

std::string DirectoryCommand(std::string_view directory, bool rescan) {
  std::string payload(1, rescan ? '\1' : '\0');
  payload += directory;
  return EncodeFrame(static_cast<std::uint8_t>(HostCommand::kDirectory), payload);
}

std::string PrepareCommand(std::string_view program, std::string_view tail) {
  return ProgramFrame(HostCommand::kPrepare, {}, program, tail);
}

std::string RunCommand(std::uint8_t preparing, std::uint8_t number, char drive,
                       std::string_view program, std::string_view tail) {
  return ProgramFrame(HostCommand::kRun,
                      {static_cast<char>(preparing), static_cast<char>(number), drive}, program,
                      tail);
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
  std::size_t position = 0;
  while (position < buffer_.size()) {
    const std::string_view rest = std::string_view(buffer_).substr(position);
    if (At(rest, 0) != kFrameStart) {
      ++counts_.skipped;
      ++position;
      continue;
    }
    const std::size_t length = rest.size() >= kFrameHeader ? At(rest, 2) : kLongestPayload;
    if (rest.size() < kFrameHeader + length + 1) {
      if (!idle) break;  // the rest is still coming
      ++counts_.dropped;
      ++position;
      continue;
    }
    if (SumOf(rest.substr(1, kFrameHeader - 1 + length)) == At(rest, kFrameHeader + length)) {
      Dispatch(At(rest, 1), rest.substr(kFrameHeader, length));
      position += kFrameHeader + length + 1;
    } else {
      ++counts_.dropped;
      ++position;
    }
  }
  buffer_.erase(0, position);
}

// The table decides what length a frame of each type may have; the fields are checked here.
void ChannelDecoder::Dispatch(std::uint8_t type, std::string_view p) {
  const std::size_t n = p.size();
  const FrameKind* kind = AgentFrameKind(type);
  bool ok = kind != nullptr && n >= kind->shortest && n <= kind->longest;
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
        if ((ok = n % 2 == 0 && FitsRow(At(p, 0), At(p, 1), (n - 2) / 2))) {
          std::array<Cell, kScreenColumns> cells;
          const std::size_t count = (n - 2) / 2;
          for (std::size_t i = 0; i < count; ++i)
            cells[i] = Cell{At(p, 2 + 2 * i), At(p, 3 + 2 * i)};
          listener_.Cells(At(p, 0), At(p, 1), std::span<const Cell>(cells.data(), count));
        }
        break;
      case AgentMessage::kText:
        if ((ok = FitsRow(At(p, 0), At(p, 1), n - 3))) {
          std::array<Cell, kScreenColumns> cells;
          for (std::size_t i = 0; i < n - 3; ++i) cells[i] = Cell{At(p, 3 + i), At(p, 2)};
          listener_.Cells(At(p, 0), At(p, 1), std::span<const Cell>(cells.data(), n - 3));
        }
        break;
      case AgentMessage::kFill:
        if ((ok = FitsRow(At(p, 0), At(p, 1), At(p, 2)))) {
          std::array<Cell, kScreenColumns> cells;
          cells.fill(Cell{At(p, 3), At(p, 4)});
          listener_.Cells(At(p, 0), At(p, 1), std::span<const Cell>(cells.data(), At(p, 2)));
        }
        break;
      case AgentMessage::kCursor:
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
  ++(ok ? counts_.frames : counts_.dropped);
}

}  // namespace einricht

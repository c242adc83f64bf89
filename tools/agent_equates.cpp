// agent-equates FILE: writes the channel's frames and limits (engine/channel_frames.h) as nasm
// equates for the agent's sources, and the table of frame kinds that a test finds in the
// agent's image.
#include <cstdio>
#include <fstream>

#include "platform/host/engine/channel_frames.h"

namespace {

void Equate(std::ofstream& out, std::string_view name, std::size_t value) {
  out << name << " equ " << value << "\n";
}

void Kinds(std::ofstream& out, std::span<const einricht::FrameKind> kinds) {
  for (const einricht::FrameKind& kind : kinds) {
    Equate(out, kind.name, kind.type);
    out << kind.name << "_SHORTEST equ " << int{kind.shortest} << "\n";
    out << kind.name << "_LONGEST equ " << int{kind.longest} << "\n";
  }
}

void Table(std::ofstream& out, std::span<const einricht::FrameKind> kinds) {
  for (const einricht::FrameKind& kind : kinds) {
    out << "  db " << int{kind.type} << ", " << int{kind.shortest} << ", " << int{kind.longest}
        << "\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: agent-equates FILE\n");
    return 64;
  }
  std::ofstream out(argv[1], std::ios::trunc);
  out << "; Generated from src/platform/host/engine/channel_frames.h; do not edit.\n";
  for (const einricht::ChannelLimit& limit : einricht::kChannelLimits)
    Equate(out, limit.name, limit.value);
  Kinds(out, einricht::kAgentFrames);
  Kinds(out, einricht::kHostFrames);
  Kinds(out, einricht::kRunRecords);
  out << "%macro FRAME_KINDS 0\n  db '" << einricht::kFrameKindsMarker << "', "
      << std::size(einricht::kAgentFrames) << ", " << std::size(einricht::kHostFrames) << ", "
      << std::size(einricht::kRunRecords) << "\n";
  Table(out, einricht::kAgentFrames);
  Table(out, einricht::kHostFrames);
  Table(out, einricht::kRunRecords);
  out << "%endmacro\n";
  out.close();
  if (!out) {
    std::fprintf(stderr, "agent-equates: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}

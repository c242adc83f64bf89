// The decoder of the DOS agent's channel over any bytes, mirrored into a screen model: cells
// land only on the program's page and inside it, and every byte is accounted for.
#include <string_view>

#include "fuzz/entries/fuzz_entries.h"
#include "fuzz/support/fuzz_world.h"
#include "platform/host/engine/channel.h"
#include "platform/host/engine/screen_mirror.h"

namespace einricht::fuzz {
namespace {

class MirroringListener : public AgentListener {
 public:
  explicit MirroringListener(TextScreen& screen) : mirror_(screen) {}
  void Hello(int) override {}
  void Mode(int mode, bool text) override { mirror_.Mode(mode, text); }
  void Cells(int row, int column, std::span<const Cell> cells) override {
    Require(row >= 0 && row < kScreenRows && column >= 0 &&
                column + static_cast<int>(cells.size()) <= kScreenColumns && !cells.empty(),
            "cells outside the screen");
    mirror_.Cells(row, column, cells);
  }
  void Cursor(int column, int row, CursorShape shape) override {
    mirror_.Cursor(column, row, shape);
  }
  void Scroll(int rows) override {
    Require(rows >= 1 && rows < kScreenRows, "a scroll out of range");
    mirror_.Scroll(rows);
  }
  void OutputFileEnded(int file, std::size_t length) override {
    Require(file >= 0 && file <= 1 && length <= kOutputFileLimit, "an output file out of range");
  }
  void Output(std::string_view text) override {
    Require(!text.empty() && text.size() <= kLongestPayload, "output of a wrong length");
  }
  void KeyWait(std::uint8_t, bool) override {}
  void Ended(int level, int how) override {
    Require(level >= 0 && level <= 255 && how >= 0 && how <= 255, "an end out of range");
  }
  void NotStarted(int) override {}

 private:
  ScreenMirror mirror_;
};

}  // namespace

int FuzzDosChannel(const std::uint8_t* data, std::size_t size) {
  TextScreen screen;
  screen.Write("Setup");
  const Page setup_page = screen.Cells(0);
  MirroringListener listener(screen);
  ChannelDecoder decoder(listener);
  // Run 1 under way, after none: what the corpus's frames carry.
  decoder.Expect(1, 0);
  // Fed in pieces whose sizes the first byte chooses, with a silence after the last.
  const std::size_t piece = size > 0 ? data[0] % 17 + 1 : 1;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (std::size_t at = 0; at < bytes.size(); at += piece) decoder.Feed(bytes.substr(at, piece));
  decoder.Idle();
  Require(screen.Cells(0) == setup_page, "the setup's page changed");
  Require(screen.ShownCursorColumn() >= 1 && screen.ShownCursorColumn() <= kScreenColumns &&
              screen.ShownCursorRow() >= 1 && screen.ShownCursorRow() <= kScreenRows,
          "a cursor outside the screen");
  const ChannelCounts& counts = decoder.Counts();
  Require((counts.frames + counts.foreign) * (kFrameHeader + 1) + counts.dropped + counts.skipped <=
              size,
          "more frames than bytes");
  return 0;
}

}  // namespace einricht::fuzz

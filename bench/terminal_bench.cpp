// Terminal output: the bytes the terminal console's frame builder sends for one diskette prompt
// with its animation, against repainting the whole screen at every frame.
#include <fstream>
#include <stdexcept>
#include <string>

#include "bench.h"
#include "platform/model_console.h"
#include "platform/terminal/terminal_frame.h"
#include "platform/terminal/terminal_glyphs.h"
#include "platform/text_screen.h"
#include "screen/diskette_prompt.h"
#include "shared/program_state.h"
#include "shared/status_line.h"
#include "shared/texts.h"

namespace einricht::bench {
namespace {

// A console that draws a frame wherever the terminal console does (before every wait and key
// read) and counts the bytes, once as drawn and once as a full repaint. The key it answers puts
// the diskette in, so the prompt ends after one animation.
class FrameCountingConsole : public ModelConsole {
 public:
  explicit FrameCountingConsole(fs::path label_file)
      : label_file_(std::move(label_file)),
        controls_(MakeControls(AnsiCapabilities(16), true)),
        glyphs_(MakeGlyphTable(TerminalCharset::kUtf8)) {}

  void Frame() {
    const std::span<const Cell> page = screen_.ShownCells();
    const int column = screen_.ScreenCursorColumn(), row = screen_.ScreenCursorRow();
    const bool visible = screen_.CursorVisible();
    const std::size_t drawn =
        DrawFrame(page, column, row, visible, controls_, glyphs_, shown_).size();
    ShownScreen unknown;
    const std::size_t repainted =
        DrawFrame(page, column, row, visible, controls_, glyphs_, unknown).size();
    if (counting_) {
      drawn_bytes += drawn;
      repainted_bytes += repainted;
      ++frames;
    }
  }
  void StartCounting() { counting_ = true; }

  std::size_t drawn_bytes = 0, repainted_bytes = 0;
  int frames = 0;

  bool KeyPressed() override {
    Frame();
    return false;
  }
  bool TakeCancel() override { return false; }

 protected:
  std::uint8_t AwaitKey() override {
    Frame();
    std::ofstream(label_file_) << "SYSTEM\r\n";
    return 13;
  }
  void Pause(int) override { Frame(); }

 private:
  fs::path label_file_;
  TerminalControls controls_;
  GlyphTable glyphs_;
  ShownScreen shown_;
  bool counting_ = false;
};

}  // namespace

void MeasureTerminal(const Config& config) {
  const fs::path drive = config.work / "terminal";
  MakeEmptyDirectory(drive);
  InProcessWorld world({{'A', drive}, {'C', drive}}, "C:\\");
  FrameCountingConsole console(drive / "SYSTEM");
  HostBios bios(console.Screen(), 1, false);
  platform.console = &console;
  platform.bios = &bios;

  // The screen before the prompt, as the terminal shows it already.
  ShowStatus(Text("Schriften kopieren"));
  console.Frame();
  console.StartCounting();
  std::string error;
  bool answered = false;
  world.Run([&] { answered = PromptForDiskette('A', "System"); }, error);
  platform.console = nullptr;
  platform.bios = nullptr;
  if (!answered) throw std::runtime_error("the diskette prompt did not end: " + error);

  Results& results = Collected();
  results.values["terminal/drawn"] = static_cast<double>(console.drawn_bytes);
  results.values["terminal/repainted"] = static_cast<double>(console.repainted_bytes);
  results.values["terminal/frames"] = console.frames;
}

std::vector<Row> TerminalRows(const Results& results) {
  const double drawn = results.Value("terminal/drawn");
  const double repainted = results.Value("terminal/repainted");
  if (repainted <= 0) return {};
  const double ratio = drawn / repainted;
  return {{"7 terminal bytes, one diskette animation / full repaint per frame",
           Fixed(ratio, 3) + " of the repaint bytes", "<= 0.25", ratio <= 0.25,
           Fixed(drawn, 0) + " against " + Fixed(repainted, 0) + " bytes over " +
               Fixed(results.Value("terminal/frames"), 0) + " frames"}};
}

}  // namespace einricht::bench

// The output half that both consoles share: every console operation that only changes the
// screen model, written once over the model the console owns. A console adds its keyboard,
// its clock and how the model reaches the user.
#pragma once

#include "platform/console.h"
#include "platform/text_screen.h"

namespace einricht {

class ModelConsole : public Console {
 public:
  void ClearScreen() override { screen_.ClearScreen(); }
  void ClearToEndOfRow() override { screen_.ClearToEndOfRow(); }
  void MoveCursor(int column, int row) override { screen_.MoveCursor(column, row); }
  int CursorColumn() const override { return screen_.CursorColumn(); }
  int CursorRow() const override { return screen_.CursorRow(); }
  void SetTextColour(int colour) override { screen_.SetTextColour(colour); }
  void SetBackground(int colour) override { screen_.SetBackground(colour); }
  void LowVideo() override { screen_.LowVideo(); }
  void HighVideo() override { screen_.HighVideo(); }
  void NormalVideo() override { screen_.NormalVideo(); }
  void SetWindow(int left, int top, int right, int bottom) override {
    screen_.SetWindow(left, top, right, bottom);
  }
  void Write(std::string_view cp437) override { screen_.Write(cp437); }
  void LineEnd() override { screen_.LineEnd(); }
  void RestoreTextMode() override { screen_.RestoreTextMode(); }
  std::uint8_t StartupAttribute() const override { return screen_.StartupAttribute(); }
  TextScreen& Screen() override { return screen_; }

 protected:
  TextScreen screen_;
};

}  // namespace einricht

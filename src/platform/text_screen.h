// The 80x25 screen model that both consoles share: two display pages of code page 437 cells,
// the current attribute, the window, the cursor and its shape. Every console operation is
// written here once.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "platform/bios.h"

namespace einricht {

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;

struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = 0x07;  // background << 4 | foreground
  bool operator==(const Cell&) const = default;
};

using Page = std::array<Cell, kScreenColumns * kScreenRows>;

class TextScreen {
 public:
  explicit TextScreen(std::uint8_t startup_attribute = 0x07);

  // The console operations (see Console); positions are window-relative.
  void ClearScreen();
  void ClearToEndOfRow();
  void MoveCursor(int column, int row);
  int CursorColumn() const;
  int CursorRow() const;
  void SetTextColour(int colour);
  void SetBackground(int colour);
  void LowVideo();
  void HighVideo();
  void NormalVideo();
  void SetWindow(int left, int top, int right, int bottom);
  void Write(std::string_view cp437);
  void LineEnd();
  // Full-screen window and the start-up attribute.
  void RestoreTextMode();

  std::uint8_t Attribute() const { return attribute_; }
  std::uint8_t StartupAttribute() const { return startup_attribute_; }

  // Called for each bell character written, at the moment it is written.
  void OnBell(std::function<void()> listener) { bell_listener_ = std::move(listener); }

  // The cursor in screen coordinates and its shape.
  int ScreenCursorColumn() const { return cursor_column_; }
  int ScreenCursorRow() const { return cursor_row_; }
  CursorShape Shape() const { return shape_; }
  void SetShape(CursorShape shape) {
    shape_ = shape;
    Changed();
  }
  bool CursorVisible() const { return (shape_.start & 0x20) == 0; }

  // Output always goes to page 0, the program's page; the active page is the one on show.
  int ActivePage() const { return active_page_; }
  void SelectPage(int page);
  const Page& Cells(int page = 0) const { return pages_[page]; }
  const Cell& At(int column, int row, int page = 0) const;  // screen coordinates
  std::array<std::uint8_t, 4000> PageBytes() const;
  void SetPageBytes(const std::array<std::uint8_t, 4000>& bytes);

  // Page 1 as a DOS child's screen, mirrored: its cells (screen coordinates; what lies beyond
  // the row's end is cut) and its own cursor, which shows while page 1 is on show.
  void ClearChildPage();
  void PutChildCells(int column, int row, std::span<const Cell> cells);
  // Moves page 1 up by `rows`, blanking those below (blank on grey over black).
  void ScrollChildPage(int rows);
  void SetChildCursor(int column, int row, bool visible);
  // The cursor of the page on show, and whether it shows.
  int ShownCursorColumn() const { return active_page_ == 1 ? child_column_ : cursor_column_; }
  int ShownCursorRow() const { return active_page_ == 1 ? child_row_ : cursor_row_; }
  bool ShownCursorVisible() const {
    return CursorVisible() && (active_page_ == 0 || child_cursor_visible_);
  }

  // Counts every change to the cells, the cursor or the page, so a renderer can tell when to
  // draw again.
  std::uint64_t Generation() const { return generation_; }
  // Called after each change that Generation() counts, on the thread that made it.
  void OnChange(std::function<void()> listener) { change_listener_ = std::move(listener); }

 private:
  void ScrollWindowUp();
  void PutCharacter(std::uint8_t character);
  void Changed() {
    ++generation_;
    if (change_listener_) change_listener_();
  }

  std::array<Page, 2> pages_{};
  std::uint8_t startup_attribute_;
  std::uint8_t attribute_;
  int window_left_ = 1, window_top_ = 1, window_right_ = kScreenColumns,
      window_bottom_ = kScreenRows;
  int cursor_column_ = 1, cursor_row_ = 1;  // screen coordinates
  CursorShape shape_{6, 7};
  int active_page_ = 0;
  int child_column_ = 1, child_row_ = 1;
  bool child_cursor_visible_ = true;
  std::uint64_t generation_ = 0;
  std::function<void()> bell_listener_;
  std::function<void()> change_listener_;
};

}  // namespace einricht

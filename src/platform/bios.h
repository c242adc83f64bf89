// The PC BIOS services the program uses: the equipment list, the cursor shape, display pages and
// the monochrome screen memory.
#pragma once

#include <array>
#include <cstdint>

namespace einricht {

struct CursorShape {
  std::uint8_t start = 6;  // start scan line; bit 5 set hides the cursor
  std::uint8_t end = 7;
  bool operator==(const CursorShape&) const = default;
};

class Bios {
 public:
  virtual ~Bios() = default;

  // Interrupt 11h: bit 0 diskette drives present, bits 4-5 initial video mode (3 monochrome
  // 80x25, 2 colour 80x25), bits 6-7 number of diskette drives minus one.
  virtual std::uint16_t EquipmentList() = 0;
  // Video function 3 and 1.
  virtual CursorShape ReadCursorShape() = 0;
  virtual void SetCursorShape(CursorShape shape) = 0;
  // Video function 5: page 0 or 1; other pages are ignored.
  virtual void SelectDisplayPage(int page) = 0;
  // The 4000 bytes at B000h:0000h: character and attribute of each cell of page 0, row by row.
  virtual std::array<std::uint8_t, 4000> ReadScreenMemory() = 0;
  virtual void WriteScreenMemory(const std::array<std::uint8_t, 4000>& bytes) = 0;
};

}  // namespace einricht

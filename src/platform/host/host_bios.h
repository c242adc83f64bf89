// The BIOS services over the screen model and the drive table: one implementation for the
// terminal and the headless console.
#pragma once

#include "platform/bios.h"
#include "platform/text_screen.h"

namespace einricht {

class HostBios : public Bios {
 public:
  // diskette_drives: 1 or 2; monochrome reports video mode 3 in the equipment list.
  HostBios(TextScreen& screen, int diskette_drives, bool monochrome);

  std::uint16_t EquipmentList() override;
  CursorShape ReadCursorShape() override;
  void SetCursorShape(CursorShape shape) override;
  void SelectDisplayPage(int page) override;
  std::array<std::uint8_t, 4000> ReadScreenMemory() override;
  void WriteScreenMemory(const std::array<std::uint8_t, 4000>& bytes) override;

 private:
  TextScreen& screen_;
  int diskette_drives_;
  bool monochrome_;
};

}  // namespace einricht

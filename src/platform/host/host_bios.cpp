// The BIOS services over the screen model and the drive table.
#include "platform/host/host_bios.h"

namespace einricht {

// Only the equipment word is worked out here, from two constructor settings; cursor, page and
// screen memory calls go straight to the TextScreen, which is held by reference and must outlive
// this object.
HostBios::HostBios(TextScreen& screen, int diskette_drives, bool monochrome)
    : screen_(screen), diskette_drives_(diskette_drives), monochrome_(monochrome) {}

std::uint16_t HostBios::EquipmentList() {
  constexpr std::uint16_t kDiskettesPresent = 0x0001;
  std::uint16_t video_mode = monochrome_ ? 3 : 2;
  std::uint16_t drives =
      static_cast<std::uint16_t>(diskette_drives_ < 1 ? 0 : diskette_drives_ - 1);
  if (drives > 3) drives = 3;
  // The drive field holds the count less one: two drives give 0x01 | 0x20 | 0x40 = 0x61, or 0x71
  // when monochrome.
  return static_cast<std::uint16_t>(kDiskettesPresent | video_mode << 4 | drives << 6);
}

CursorShape HostBios::ReadCursorShape() {
  return screen_.Shape();
}

void HostBios::SetCursorShape(CursorShape shape) {
  screen_.SetShape(shape);
}

void HostBios::SelectDisplayPage(int page) {
  screen_.SelectPage(page);
}

std::array<std::uint8_t, 4000> HostBios::ReadScreenMemory() {
  return screen_.PageBytes();
}

void HostBios::WriteScreenMemory(const std::array<std::uint8_t, 4000>& bytes) {
  screen_.SetPageBytes(bytes);
}

}  // namespace einricht

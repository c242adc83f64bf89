// The values the dialogs and steps hand each other: printer types, the printer set in its two
// stored bytes, the printer classes and the flag string.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace einricht {

// 1 9-pin Epson, 2 24-pin NEC/Epson, 3 HP LaserJet III, 4 9-pin IBM, 5 24-pin IBM,
// 6 laser HP-PCL3, 7 HP DeskJet.
using PrinterType = int;

// Lists show the types in this order.
constexpr std::array<PrinterType, 7> kListedPrinterTypes = {1, 4, 2, 5, 3, 6, 7};

// Bit k of the first byte is type k; bit 0 and the second byte stay 0. Also PRI_FLAG.DAT.
struct PrinterSet {
  std::array<std::uint8_t, 2> bytes{0, 0};

  bool Has(PrinterType type) const { return (bytes[0] >> type) & 1; }
  void Add(PrinterType type) { bytes[0] |= static_cast<std::uint8_t>(1u << type); }
  void Remove(PrinterType type) { bytes[0] &= static_cast<std::uint8_t>(~(1u << type)); }
  void Toggle(PrinterType type) { Has(type) ? Remove(type) : Add(type); }
  bool Empty() const { return (bytes[0] & 0xFE) == 0; }
  bool operator==(const PrinterSet&) const = default;
};

struct PrinterClass {
  std::array<PrinterType, 3> types;  // 0 marks an unused place
  std::int32_t required_bytes;       // added to the space estimate once per class
  const char* font_extension;        // the fonts extracted for the class
};

// 9-pin, 24-pin, laser and ink-jet, in this order.
constexpr std::array<PrinterClass, 3> kPrinterClasses = {{
    {{1, 4, 0}, 276480, ".09P"},
    {{2, 5, 0}, 348160, ".24P"},
    {{3, 6, 7}, 465920, ".LAS"},
}};

inline bool HasTypeOf(const PrinterSet& set, const PrinterClass& printer_class) {
  for (PrinterType type : printer_class.types)
    if (type != 0 && set.Has(type)) return true;
  return false;
}

// Seven characters "0" or "1"; character k is "1" when type k is in the set.
inline std::string PrinterFlagString(const PrinterSet& set) {
  std::string flags = "0000000";
  for (PrinterType type = 1; type <= 7; ++type)
    if (set.Has(type)) flags[type - 1] = '1';
  return flags;
}

}  // namespace einricht

// The font archive check and extraction over an archive the input describes: the count, the
// base path field and up to eight entry slots as stored, then the data. A slot's offset counts
// from the end of the header, so that inputs reach the data easily.
#include <algorithm>
#include <string>

#include "fuzz/entries/fuzz_entries.h"
#include "fuzz/support/fuzz_world.h"
#include "services/shared_types.h"
#include "steps/font_archive.h"
#include "steps/fonts.h"

namespace einricht::fuzz {
namespace {

constexpr std::size_t kSlotsTaken = 8;
constexpr char kTarget[] = "C:\\TALVEK\\FONTS\\";
constexpr char kTargetHost[] = "C/TALVEK/FONTS";

std::string ArchiveFrom(const std::uint8_t* data, std::size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t slots_bytes = kSlotsTaken * kFontEntrySlotSize;
  const std::size_t fixed = kFontCountSize + kFontTextFieldSize + slots_bytes;
  std::string head = input.substr(0, std::min(fixed, input.size()));
  head.resize(fixed, '\0');
  std::string archive(kFontDataStart, '\0');
  archive.replace(kFontCountOffset, kFontCountSize + kFontTextFieldSize, head, 0,
                  kFontCountSize + kFontTextFieldSize);
  for (std::size_t slot = 0; slot < kSlotsTaken; ++slot) {
    std::string stored = head.substr(
        kFontCountSize + kFontTextFieldSize + slot * kFontEntrySlotSize, kFontEntrySlotSize);
    std::uint32_t offset = 0;
    for (int i = 3; i >= 0; --i)
      offset = (offset << 8) | static_cast<std::uint8_t>(stored[kFontEntryOffsetField + i]);
    offset += kFontDataStart;
    for (int i = 0; i < 4; ++i)
      stored[kFontEntryOffsetField + i] = static_cast<char>((offset >> (8 * i)) & 0xFF);
    archive.replace(slot * kFontEntrySlotSize, kFontEntrySlotSize, stored);
  }
  if (input.size() > fixed) archive += input.substr(fixed);
  return archive;
}

bool Inside(const std::string& path, const std::string& directory) {
  return path == directory || path.rfind(directory + "/", 0) == 0;
}

}  // namespace

int FuzzFontArchive(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  PrinterSet printers;
  printers.bytes[0] = static_cast<std::uint8_t>(data[0] & 0xFE);
  const std::string archive = ArchiveFrom(data + 1, size - 1);

  std::vector<std::pair<std::string, std::string>> before;
  std::optional<int> ended;
  std::string last_row;
  {
    FuzzWorld world({}, "C:\\", "A:\\EINRICHT.EXE");
    world.WriteFile('C', "TALVEK/FONTS/PACK.DAT", archive);
    world.WriteFile('C', "TALVEK/FONTS/ALT.SCR", "alte Schrift");
    world.WriteFile('C', "TALVEK/ANDERS.DAT", "nicht im Ziel");
    world.WriteFile('A', "SYSTEM", "");
    before = HostTree(FuzzWorld::Root());
    ended = world.Run([&] { ExtractFontsForPrinters(kTarget, printers); });
    for (int column = 1; column <= 80; ++column)
      last_row += static_cast<char>(world.Screen().At(column, 24).character);
  }
  const auto after = HostTree(FuzzWorld::Root());

  // Nothing outside the target changes, and no file is left half-written under another name.
  std::vector<std::pair<std::string, std::string>> outside_before, outside_after;
  for (const auto& entry : before)
    if (!Inside(entry.first, kTargetHost)) outside_before.push_back(entry);
  for (const auto& entry : after) {
    if (!Inside(entry.first, kTargetHost)) outside_after.push_back(entry);
    Require(entry.first.find("/.einricht-") == std::string::npos,
            "a file written aside was left: " + entry.first);
  }
  Require(outside_before == outside_after, "the extraction changed something outside its target");

  Require(!ended || *ended == 1, "ended with exit code " + std::to_string(ended.value_or(0)));
  // A refused archive writes nothing at all.
  if (ended && last_row.find("besch") != std::string::npos)
    Require(after == before, "a refused archive wrote files");
  return 0;
}

}  // namespace einricht::fuzz

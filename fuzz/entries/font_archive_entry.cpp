// The font archive check and extraction over an archive the input describes: the count, the
// base path field and up to eight entry slots as stored, then the data. A slot's offset counts
// from the end of the header, so that inputs reach the data easily.
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/entries/fuzz_entries.h"
#include "fuzz/support/fuzz_world.h"
#include "platform/host/files/dos_names.h"
#include "platform/text/dos_name_rules.h"
#include "services/shared_types.h"
#include "shared/program_state.h"
#include "steps/font_archive.h"
#include "steps/font_paths.h"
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

// The key of a host file below drive C, or nullopt when DOS does not see one of its names.
std::optional<std::string> HostFileKey(const std::string& relative) {
  std::string key = "C:";
  for (std::size_t start = 0; start <= relative.size();) {
    std::size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    const std::optional<std::string> name = DosNameOfHostName(relative.substr(start, end - start));
    if (!name) return std::nullopt;
    key += '\\' + *name;
    start = end + 1;
  }
  return key;
}

struct Written {
  std::string path;  // as the archive names it, below kTarget
  std::string data;
};

// What the passes are to write, by entry key: each selected entry's data, a later entry of the
// same name replacing an earlier one, as the passes run.
std::map<std::string, Written> SelectedOutputs(const std::string& archive,
                                               const PrinterSet& printers) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(archive.data());
  const std::uint16_t count = ReadFontCount(bytes + kFontCountOffset);
  const FontText base = ReadFontText(bytes + kFontBasePathOffset);
  std::vector<std::string> extensions{".SCR"};
  for (const PrinterClass& printer_class : kPrinterClasses)
    if (HasTypeOf(printers, printer_class)) extensions.push_back(printer_class.font_extension);
  std::map<std::string, Written> outputs;
  if (count > kFontEntrySlots) return outputs;
  for (const std::string& extension : extensions) {
    for (std::uint32_t i = 1; i <= count; ++i) {
      const FontEntry entry = FontEntryAt(bytes, i);
      if (ExtensionPart(entry.path.text) != extension) continue;
      const std::string path = FontOutputPath(entry.path.text, base.text, kTarget);
      std::string data;
      if (entry.offset >= 0 && entry.size >= 0 &&
          static_cast<std::size_t>(entry.offset) + static_cast<std::size_t>(entry.size) <=
              archive.size())
        data = archive.substr(static_cast<std::size_t>(entry.offset),
                              static_cast<std::size_t>(entry.size));
      outputs[DosPathKey(path)] = {path, data};
    }
  }
  return outputs;
}

// The file's bytes read through the platform, or nullopt when it cannot be read whole.
std::optional<std::string> ReadThroughDos(const std::string& path) {
  Dos& dos = *platform.dos;
  FileHandle handle = 0;
  if (dos.OpenFile(path, 0, handle) != 0) return std::nullopt;
  std::int32_t size = 0;
  std::optional<std::string> content;
  if (dos.FileSize(handle, size) == 0) {
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (dos.ReadFile(handle, bytes.data(), static_cast<std::uint32_t>(size)) == 0)
      content = std::move(bytes);
  }
  dos.CloseFile(handle);
  return content;
}

}  // namespace

int FuzzFontArchive(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  PrinterSet printers;
  printers.bytes[0] = static_cast<std::uint8_t>(data[0] & 0xFE);
  const std::string archive = ArchiveFrom(data + 1, size - 1);
  const std::map<std::string, Written> selected = SelectedOutputs(archive, printers);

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
    // Every selected entry is in place whole, read back as DOS reads it.
    if (!ended) {
      for (const auto& [key, written] : selected)
        Require(ReadThroughDos(written.path) == written.data,
                "an entry was not written whole: " + written.path);
    }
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

  if (ended) {
    // The only ending: the refusal, before anything is written.
    Require(*ended == 1, "ended with exit code " + std::to_string(*ended));
    Require(last_row.find("besch") != std::string::npos,
            "ended half-way instead of refusing: " + last_row);
    Require(after == before, "a refused archive wrote files");
    return 0;
  }
  // And nothing in the target but the selected entries changed.
  for (const auto& entry : after) {
    if (entry.second == "dir" || !Inside(entry.first, kTargetHost)) continue;
    if (std::find(before.begin(), before.end(), entry) != before.end()) continue;
    const std::optional<std::string> key = HostFileKey(entry.first.substr(2));
    Require(key && selected.count(*key), "a file no entry selects was written: " + entry.first);
  }
  return 0;
}

}  // namespace einricht::fuzz

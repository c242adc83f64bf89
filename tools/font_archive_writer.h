// Writes and reads font archives (PACK.DAT) for tests, fuzzing and the demo world, with
// overrides that make deliberately damaged archives. Kept apart from the setup's own reader so
// that each checks the other.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace einricht::tools {

struct PackEntry {
  std::string path{};  // code page 437, as stored
  std::string data{};
  // Overrides of what is stored for the entry; its data is written in full regardless.
  std::optional<std::int32_t> offset{};
  std::optional<std::int32_t> size{};
  std::optional<std::uint8_t> path_length{};
};

struct PackContents {
  std::string base_path{};  // code page 437
  std::vector<PackEntry> entries{};
  std::optional<std::uint16_t> count{};  // stored instead of the number of entries
  std::optional<std::uint8_t> base_path_length{};
};

// The archive's bytes: the entry slots, the count, the base path, then each entry's data in
// order. False with `error` set when the contents cannot be stored (more than 744 entries, a text
// longer than 79 characters).
bool BuildFontArchive(const PackContents& contents, std::string& bytes, std::string& error);

struct ListedEntry {
  std::string path;  // code page 437, cut to the stored length (at most 79)
  std::uint8_t path_length = 0;
  std::int32_t offset = 0;
  std::int32_t size = 0;
};

struct ListedArchive {
  std::uint16_t count = 0;
  std::string base_path;
  std::vector<ListedEntry> entries;  // the slots up to the count, at most 744
};

// False with `error` set when the bytes are shorter than the header.
bool ParseFontArchive(std::string_view bytes, ListedArchive& archive, std::string& error);

}  // namespace einricht::tools

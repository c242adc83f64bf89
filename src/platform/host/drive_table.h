// The drive table: each DOS drive letter maps to a host directory.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace einricht {

class DriveTable {
 public:
  // letter A to Z in either case; the directory is made absolute. False, mapping nothing, when
  // a relative directory cannot be made absolute (the working directory has been removed).
  bool Map(char letter, const std::filesystem::path& directory);
  // "A=DIR;C=DIR" as TALVEK_DRIVES holds it. False, mapping nothing, on a malformed entry, or
  // on one whose relative directory cannot be made absolute: that entry is then in
  // `unresolved`.
  bool ParseEnvironment(std::string_view text, std::string* unresolved = nullptr);
  std::optional<std::filesystem::path> DirectoryOf(char letter) const;
  bool IsMapped(char letter) const;
  // The lowest mapped letter, or 0 when none is mapped.
  char LowestMapped() const;
  // The form passed on to child programs.
  std::string ToEnvironment() const;
  const std::map<char, std::filesystem::path>& Entries() const { return drives_; }

 private:
  std::map<char, std::filesystem::path> drives_;  // upper-case letters
};

}  // namespace einricht

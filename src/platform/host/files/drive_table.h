// The drive table: each DOS drive letter maps to a host directory or to an image file.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace einricht {

// A block device (a diskette drive, a loop device) is read as an image of its medium.
enum class DriveKind { kDirectory, kImage, kDevice };

class DriveTable {
 public:
  // letter A to Z in either case; the directory is made absolute. False, mapping nothing, when
  // a relative directory cannot be made absolute (the working directory has been removed). A
  // path that names a regular file now maps an image drive, a block device a device drive,
  // whatever they become later.
  bool Map(char letter, const std::filesystem::path& directory);
  // "A=DIR;C=DIR" as TALVEK_DRIVES holds it. False, mapping nothing, on a malformed entry, or
  // on one whose relative directory cannot be made absolute: that entry is then in
  // `unresolved`.
  bool ParseEnvironment(std::string_view text, std::string* unresolved = nullptr);
  std::optional<std::filesystem::path> DirectoryOf(char letter) const;
  bool IsMapped(char letter) const;
  DriveKind KindOf(char letter) const;
  // The lowest mapped letter, or 0 when none is mapped.
  char LowestMapped() const;
  // The form passed on to child programs.
  std::string ToEnvironment() const;
  const std::map<char, std::filesystem::path>& Entries() const { return drives_; }

 private:
  std::map<char, std::filesystem::path> drives_;  // upper-case letters
  std::map<char, DriveKind> kinds_;
};

// The letters of the directory drives whose directory is not there (or is no directory), in
// order: a diskette drive may get its diskette later, any other is a mistyped path.
std::vector<char> MissingDirectoryDrives(const DriveTable& drives);

}  // namespace einricht

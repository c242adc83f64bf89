// Host files and directories for tests: a temporary directory that cleans up after itself, and
// whole-file reads and writes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace einricht::testing {

// A fresh directory below the system's temporary directory, named after `purpose` and the
// running test; removed with everything in it when this goes.
class TemporaryDirectory {
 public:
  explicit TemporaryDirectory(std::string_view purpose = "test");
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The bytes of a host file; nullopt when it cannot be opened.
std::optional<std::string> ReadHostFile(const std::filesystem::path& path);
// The bytes of a host file; empty when it cannot be opened.
std::string ReadHostFileOrEmpty(const std::filesystem::path& path);
// Writes (replaces) a host file, making its parent directories; a failure fails the test.
void WriteHostFile(const std::filesystem::path& path, std::string_view content);
// Sets the DOS attribute text ("0x02" hidden, "0x04" system) of a host entry; false when the
// file system keeps no extended attributes.
bool SetDosAttributes(const std::filesystem::path& path, const std::string& value);
// The lines of a text, without their line ends.
std::vector<std::string> TextLines(const std::string& text);

}  // namespace einricht::testing

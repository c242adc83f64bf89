// Host files and directories for tests.
#include "support/host_files.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/xattr.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/host/files/listing.h"

namespace einricht::testing {

TemporaryDirectory::TemporaryDirectory(std::string_view purpose) {
  std::string name = "einricht-" + std::string(purpose) + "-";
  // There is no current test outside a running one, for instance in suite set-up; the name then
  // goes without that part.
  if (const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info()) {
    // A parameterized test's name holds slashes, which would otherwise split the directory name
    // into several path levels.
    for (char c : std::string(test->name()))
      name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    name += '-';
  }
  std::string pattern = (std::filesystem::temp_directory_path() / (name + "XXXXXX")).string();
  // mkdtemp replaces the six X in place, so the string must be writable and afterwards holds the
  // real name.
  if (::mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "cannot create a temporary directory " << pattern;
  }
  path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
  // The error code form does not throw on a failed removal, which in a destructor would end the
  // test program.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::optional<std::string> ReadHostFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // In blocks: images of 32 MB are read so, also under the sanitizers.
  std::ostringstream contents;
  // An empty file sets the fail bit of `contents`, which does no harm: the answer is an empty
  // string, not nullopt.
  contents << in.rdbuf();
  return std::move(contents).str();
}

std::string ReadHostFileOrEmpty(const std::filesystem::path& path) {
  return ReadHostFile(path).value_or("");
}

void WriteHostFile(const std::filesystem::path& path, std::string_view content) {
  // A bare file name has no parent, and create_directories would be given an empty path.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

bool SetDosAttributes(const std::filesystem::path& path, const std::string& value) {
  // Flags of 0 create the attribute or replace an existing one. The text is stored without a
  // terminating null.
  return ::setxattr(path.c_str(), kDosAttributeName, value.data(), value.size(), 0) == 0;
}

// A final line end adds no empty line, while an empty line in between is kept: "a\n\nb\n" gives
// "a", "" and "b".
std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace einricht::testing

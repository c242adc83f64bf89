// A listing of everything below a host directory (files with a digest of their bytes,
// directories, links with their target), to show what a run created, changed or removed.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <vector>

namespace einricht::testing {

// Relative path ('/'-separated) -> "dir", "link -> TARGET" or "file SIZE DIGEST" (just "file
// SIZE" when the contents are not read).
using WorldListing = std::map<std::string, std::string>;

inline std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::string bytes(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0');
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

inline WorldListing ListWorld(const std::filesystem::path& root, bool read_contents = true) {
  namespace fs = std::filesystem;
  WorldListing listing;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, fs::directory_options::none, error), end;
       !error && it != end; it.increment(error)) {
    const std::string relative = it->path().lexically_relative(root).generic_string();
    const fs::file_status status = it->symlink_status();
    if (fs::is_symlink(status)) {
      listing[relative] = "link -> " + fs::read_symlink(it->path(), error).string();
    } else if (fs::is_directory(status)) {
      listing[relative] = "dir";
    } else if (!read_contents) {
      listing[relative] = "file " + std::to_string(it->file_size(error));
    } else {
      const std::string bytes = FileBytes(it->path());
      listing[relative] = "file " + std::to_string(bytes.size()) + " " +
                          std::to_string(std::hash<std::string>{}(bytes));
    }
  }
  return listing;
}

// The entries that differ between two listings, restricted to those outside `inside` (a
// relative prefix such as "C/TALVEK"; empty: everywhere), each as "+path", "-path" or "~path".
inline std::vector<std::string> ChangesOutside(const WorldListing& before,
                                               const WorldListing& after,
                                               const std::string& inside) {
  auto outside = [&](const std::string& path) {
    return inside.empty() || (path != inside && path.rfind(inside + "/", 0) != 0);
  };
  std::vector<std::string> changes;
  for (const auto& [path, what] : before) {
    if (!outside(path)) continue;
    auto found = after.find(path);
    if (found == after.end())
      changes.push_back("-" + path);
    else if (found->second != what)
      changes.push_back("~" + path);
  }
  for (const auto& [path, what] : after)
    if (outside(path) && !before.count(path)) changes.push_back("+" + path);
  return changes;
}

// Entries whose host name marks a file written aside and not yet put in place.
inline std::vector<std::string> TemporaryFiles(const WorldListing& listing) {
  std::vector<std::string> found;
  for (const auto& [path, what] : listing)
    if (std::filesystem::path(path).filename().string().rfind(".einricht-", 0) == 0)
      found.push_back(path);
  return found;
}

}  // namespace einricht::testing

// Comparing output paths as the file system sees them, not as they are spelled.
#include "launch/output_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <system_error>

namespace einricht {
namespace {

std::optional<struct stat> StatusOf(const std::string& path) {
  struct stat status {};
  int result = path == "-" ? ::fstat(STDOUT_FILENO, &status) : ::stat(path.c_str(), &status);
  if (result != 0) return std::nullopt;
  return status;
}

// The path with its existing part resolved (links, "..", relative to the working directory).
std::filesystem::path Resolved(const std::string& path) {
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
  if (error) return std::filesystem::path(path).lexically_normal();
  return resolved;
}

}  // namespace

bool SameOutputFile(const std::string& a, const std::string& b) {
  if (a == "-" && b == "-") return true;
  std::optional<struct stat> first = StatusOf(a), second = StatusOf(b);
  if (first && second) return first->st_dev == second->st_dev && first->st_ino == second->st_ino;
  if (first || second || a == "-" || b == "-") return false;  // one exists, the other not yet
  return Resolved(a) == Resolved(b);
}

}  // namespace einricht

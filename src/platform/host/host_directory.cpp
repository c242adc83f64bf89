// Listing a host directory as DOS sees it.
#include "platform/host/host_directory.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>

#include "platform/dos.h"
#include "platform/host/dos_names.h"
#include "platform/host/errno_codes.h"

namespace einricht {
namespace {

// Lists a host directory for DOS in two steps. ReadHostNames reads and sorts the names that have a
// DOS form, and Describe then examines one entry at a time, following a link only when its target
// lies inside the drive. ListHostDirectory joins the two and relies on the sort order to keep one
// entry for each DOS name. Nothing is kept between calls: results go to the caller's objects.
// Sizes above 2147483647 are reported as that value, because the DOS size field is a signed 32-bit
// number.
std::int32_t CappedSize(off_t size) {
  return size > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(size);
}

// Fills in what a host entry is to DOS; false when DOS does not see it.
bool Describe(const std::filesystem::path& path, const std::filesystem::path& root,
              bool with_attributes, HostEntry& entry) {
  struct stat link_status;
  // lstat looks at the link itself; stat would follow it and hide that the entry is a link.
  if (::lstat(path.c_str(), &link_status) != 0) return false;
  struct stat status = link_status;
  if (S_ISLNK(link_status.st_mode)) {
    char target[PATH_MAX];
    if (::realpath(path.c_str(), target) == nullptr) return false;
    // realpath has resolved every link on the way, so the comparison holds only if root is
    // canonical too.
    if (!LiesInside(target, root)) return false;
    if (::stat(path.c_str(), &status) != 0) return false;
    entry.is_link = true;
  }
  if (S_ISDIR(status.st_mode)) {
    if (entry.is_link) {
      entry.link_to_directory = true;
      entry.attribute = kArchive;
      // Returns before the attribute step, so a link to a directory has its archive attribute even
      // when attributes were not asked for, and its size stays 0.
      return true;
    }
    entry.is_directory = true;
  } else if (!S_ISREG(status.st_mode)) {
    return false;
  }
  entry.read_only = !entry.is_directory && (status.st_mode & S_IWUSR) == 0;
  entry.size = entry.is_directory ? 0 : CappedSize(status.st_size);
  if (with_attributes) {
    std::uint8_t attribute = entry.is_directory ? kDirectory : 0;
    if (entry.read_only) attribute |= kReadOnly;
    // getxattr follows links, so a link to a file shows the bits stored on its target.
    std::optional<std::uint8_t> bits = DosAttributeBits(path);
    if (bits) {
      attribute |= *bits;
    } else if (!entry.is_directory) {
      // Archive is assumed only when no value is stored; a stored value without that bit leaves it
      // clear.
      attribute |= kArchive;
    }
    entry.attribute = attribute;
  }
  return true;
}

}  // namespace

bool LiesInside(const std::filesystem::path& path, const std::filesystem::path& root) {
  const std::string& p = path.native();
  const std::string& r = root.native();
  if (p.compare(0, r.size(), r) != 0) return false;
  // A shared prefix is not enough: with root /a/dos, the path /a/dosx matches six characters but
  // has x where a slash must follow.
  return p.size() == r.size() || r.back() == '/' || p[r.size()] == '/';
}

std::optional<std::uint8_t> DosAttributeBits(const std::filesystem::path& path) {
  char value[64];
  ssize_t length = ::getxattr(path.c_str(), kDosAttributeName, value, sizeof value - 1);
  // Also catches the -1 of a missing or overlong value; three characters are the least that hold
  // 0x and a digit.
  if (length < 3) return std::nullopt;
  value[length] = '\0';
  if (value[0] != '0' || (value[1] != 'x' && value[1] != 'X')) return std::nullopt;
  char* end = nullptr;
  unsigned long bits = std::strtoul(value + 2, &end, 16);
  if (end == value + 2) return std::nullopt;
  // The read-only bit is dropped here, as Describe takes it from the file mode: 0x21 gives 0x20.
  return static_cast<std::uint8_t>(bits & (kHidden | kSystem | kArchive));
}

int ReadHostNames(const std::filesystem::path& directory, std::vector<HostName>& names) {
  names.clear();
  DIR* stream = ::opendir(directory.c_str());
  if (stream == nullptr) {
    int error = errno;
    return error == ENOENT ? 3 : DosCodeFromErrno(error);
  }
  while (const dirent* host = ::readdir(stream)) {
    std::optional<std::string> dos_name = DosNameOfHostName(host->d_name);
    if (dos_name) names.push_back(HostName{std::move(*dos_name), host->d_name});
  }
  ::closedir(stream);
  std::sort(names.begin(), names.end(), [](const HostName& a, const HostName& b) {
    if (a.dos_name != b.dos_name) return a.dos_name < b.dos_name;
    return a.host_name < b.host_name;
  });
  return 0;
}

bool DescribeHostEntry(const std::filesystem::path& directory, const std::filesystem::path& root,
                       const HostName& name, bool with_attributes, HostEntry& entry) {
  // Describe sets flags but never clears them, so an entry used before must be reset.
  entry = HostEntry();
  entry.dos_name = name.dos_name;
  entry.host_name = name.host_name;
  return Describe(directory / name.host_name, root, with_attributes, entry);
}

int ListHostDirectory(const std::filesystem::path& directory, const std::filesystem::path& root,
                      bool with_attributes, std::vector<HostEntry>& entries,
                      const std::string* only) {
  entries.clear();
  std::vector<HostName> names;
  if (int code = ReadHostNames(directory, names)) return code;
  for (const HostName& name : names) {
    // Filtering before the entry is examined spares a lookup the lstat of every other name.
    if (only && name.dos_name != *only) continue;
    // Of names folding to one DOS name, the first whose entry DOS sees stands for them all.
    if (!entries.empty() && entries.back().dos_name == name.dos_name) continue;
    HostEntry entry;
    if (DescribeHostEntry(directory, root, name, with_attributes, entry)) {
      entries.push_back(std::move(entry));
    }
  }
  return 0;
}

}  // namespace einricht

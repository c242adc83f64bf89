// Listing a host directory as DOS sees it, through its descriptor.
#include "platform/host/files/listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/dos.h"
#include "platform/dos_codes.h"
#include "platform/host/files/dos_names.h"
#include "platform/host/files/host_errors.h"
#include "platform/host/files/temporary_files.h"

// getxattrat (Linux 6.13) has one number on every architecture but alpha; older headers lack it.
#ifndef SYS_getxattrat
#define SYS_getxattrat 464
#endif

namespace einricht {
namespace {

struct XattrArguments {  // struct xattr_args
  std::uint64_t value;
  std::uint32_t size;
  std::uint32_t flags;
};

std::atomic<bool> kernel_lacks_getxattrat{false};

std::int32_t CappedSize(off_t size) {
  return size > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(size);
}

// The DOS bits kept with an entry: of `name` in the directory `fd`, or of the file `fd` itself
// when `name` is null; read through the descriptor, so nothing is looked up by a path again.
std::optional<std::uint8_t> DosAttributeBitsAt(int fd, const char* name) {
  char value[64];
  long got = -1;
  if (!kernel_lacks_getxattrat.load(std::memory_order_relaxed)) {
    XattrArguments arguments{reinterpret_cast<std::uintptr_t>(value), sizeof value - 1, 0};
    got =
        ::syscall(SYS_getxattrat, fd, name ? name : "", name ? AT_SYMLINK_NOFOLLOW : AT_EMPTY_PATH,
                  kDosAttributeName, &arguments, sizeof arguments);
    if (got < 0 && errno == ENOSYS) kernel_lacks_getxattrat.store(true, std::memory_order_relaxed);
  }
  if (got < 0 && (errno == ENOSYS || errno == EBADF)) {
    // Older kernels: the descriptor's own name in /proc.
    char path[PATH_MAX];
    int length = name ? std::snprintf(path, sizeof path, "/proc/self/fd/%d/%s", fd, name)
                      : std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    if (length < 0 || length >= static_cast<int>(sizeof path)) return std::nullopt;
    got = name ? ::lgetxattr(path, kDosAttributeName, value, sizeof value - 1)
               : ::getxattr(path, kDosAttributeName, value, sizeof value - 1);
  }
  if (got < 0) return std::nullopt;
  return ParseDosAttribute(value, got);
}

template <typename Each>
HostError ForEachHostName(int directory, Each each) {
  if (::lseek(directory, 0, SEEK_SET) < 0) return LastHostError();
  alignas(8) char buffer[32768];
  for (;;) {
    ssize_t got = ::getdents64(directory, buffer, sizeof buffer);
    if (got < 0) return LastHostError();
    if (got == 0) return {};
    for (ssize_t at = 0; at < got;) {
      const auto* host = reinterpret_cast<const dirent64*>(buffer + at);
      at += host->d_reclen;
      if (std::strcmp(host->d_name, ".") == 0 || std::strcmp(host->d_name, "..") == 0) continue;
      each(host->d_name);
    }
  }
}

// A DOS name (at most 12 bytes, never a NUL) as two big-endian words: compared as numbers they
// order as the names do.
struct SortKey {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  std::size_t index = 0;
};

SortKey KeyOf(const std::string& dos_name, std::size_t index) {
  unsigned char bytes[16] = {};
  std::memcpy(bytes, dos_name.data(), std::min(dos_name.size(), sizeof bytes));
  SortKey key;
  for (int i = 0; i < 8; ++i) key.high = key.high << 8 | bytes[i];
  for (int i = 8; i < 16; ++i) key.low = key.low << 8 | bytes[i];
  key.index = index;
  return key;
}

}  // namespace

bool LiesInside(const std::filesystem::path& path, const std::filesystem::path& root) {
  const std::string& p = path.native();
  const std::string& r = root.native();
  if (p.compare(0, r.size(), r) != 0) return false;
  return p.size() == r.size() || r.back() == '/' || p[r.size()] == '/';
}

std::optional<std::uint8_t> ParseDosAttribute(const char* value, long length) {
  if (length < 3) return std::nullopt;
  std::string text(value, static_cast<std::size_t>(length));
  if (text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return std::nullopt;
  char* end = nullptr;
  unsigned long bits = std::strtoul(text.c_str() + 2, &end, 16);
  if (end == text.c_str() + 2) return std::nullopt;
  return static_cast<std::uint8_t>(bits & (kHidden | kSystem | kArchive));
}

HostError ReadAllHostNames(int directory, std::vector<std::string>& names) {
  names.clear();
  return ForEachHostName(directory, [&](const char* name) { names.emplace_back(name); });
}

int ReadHostNames(int directory, std::vector<HostName>& names,
                  std::vector<std::string>* temporaries) {
  // A directory removed while it is open lists as empty, so only a failure is an error.
  return DosCodeFromErrno(ReadHostNamesOrError(directory, names, temporaries),
                          HostOperation::kListDirectory);
}

HostError ReadHostNamesOrError(int directory, std::vector<HostName>& names,
                               std::vector<std::string>* temporaries) {
  std::vector<HostName> read;
  if (temporaries) temporaries->clear();
  const HostError error = ForEachHostName(directory, [&](const char* name) {
    std::optional<std::string> dos_name = DosNameOfHostName(name);
    if (dos_name) {
      read.push_back(HostName{std::move(*dos_name), name});
    } else if (temporaries && IsTemporaryFileName(name)) {
      temporaries->emplace_back(name);
    }
  });
  if (error) return error;
  // Sorted by keys that compare as two words, which in a large directory costs a fraction of
  // sorting the names themselves.
  std::vector<SortKey> keys(read.size());
  for (std::size_t i = 0; i < read.size(); ++i) keys[i] = KeyOf(read[i].dos_name, i);
  std::sort(keys.begin(), keys.end(), [&](const SortKey& a, const SortKey& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    return read[a.index].host_name < read[b.index].host_name;
  });
  names.clear();
  names.reserve(read.size());
  for (const SortKey& key : keys) names.push_back(std::move(read[key.index]));
  return {};
}

bool DescribeHostEntry(const ResolvedDirectory& directory, const HostName& name,
                       bool with_attributes, HostEntry& entry) {
  entry = HostEntry();
  entry.dos_name = name.dos_name;
  entry.host_name = name.host_name;
  struct stat status;
  if (::fstatat(directory.Fd(), name.host_name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    return false;
  }
  Descriptor target;
  if (S_ISLNK(status.st_mode)) {
    // O_PATH: only looked at, so a device or pipe at the end is never opened.
    if (OpenLinkTarget(directory, name.host_name, O_PATH, target)) return false;
    if (::fstat(target.Get(), &status) != 0) return false;
    entry.is_link = true;
  }
  if (S_ISDIR(status.st_mode)) {
    entry.is_directory = true;
  } else if (!S_ISREG(status.st_mode)) {
    return false;
  }
  entry.read_only = !entry.is_directory && (status.st_mode & S_IWUSR) == 0;
  entry.size = entry.is_directory ? 0 : CappedSize(status.st_size);
  if (with_attributes) {
    std::uint8_t attribute = entry.is_directory ? kDirectory : 0;
    if (entry.read_only) attribute |= kReadOnly;
    std::optional<std::uint8_t> bits =
        target ? DosAttributeBitsAt(target.Get(), nullptr)
               : DosAttributeBitsAt(directory.Fd(), name.host_name.c_str());
    if (bits) {
      attribute |= *bits;
    } else if (!entry.is_directory) {
      attribute |= kArchive;
    }
    entry.attribute = attribute;
  }
  return true;
}

int ListHostDirectory(const ResolvedDirectory& directory, bool with_attributes,
                      std::vector<HostEntry>& entries) {
  entries.clear();
  std::vector<HostName> names;
  if (int code = ReadHostNames(directory.Fd(), names)) return code;
  for (const HostName& name : names) {
    // Of names folding to one DOS name, the first whose entry DOS sees stands for them all.
    if (!entries.empty() && entries.back().dos_name == name.dos_name) continue;
    HostEntry entry;
    if (DescribeHostEntry(directory, name, with_attributes, entry)) {
      entries.push_back(std::move(entry));
    }
  }
  return 0;
}

}  // namespace einricht

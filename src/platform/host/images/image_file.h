// An image file through one descriptor: opened without blocking (a FIFO put in its place does
// not hang us), taken only when that descriptor holds a regular file of at most 32 MB, and read
// no further than the size it had then (a device never floods us).
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/host/files/descriptors.h"

namespace einricht {

inline constexpr off_t kLargestImage = 32 * 1024 * 1024;

// 0 with `fd` open on the file and `status` its status, or kDriveNotReady when it is gone, is no
// regular file or is larger than the largest image; `why` then says what it is, in words that
// follow "... is".
int OpenImageFile(const std::filesystem::path& file, Descriptor& fd, struct stat& status,
                  std::string* why = nullptr);
// At most `size` bytes from the start; kReadFault when they cannot be read.
int ReadImageBytes(int fd, off_t size, std::string& bytes);

}  // namespace einricht

// Reading an input file with a bound on what is read.
#include "launch/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/host/files/descriptors.h"
#include "platform/text/printable.h"

namespace einricht {
namespace {

Result<std::string> ReadBounded(int fd, std::size_t limit_mib) {
  const std::size_t limit = limit_mib * 1024 * 1024;
  const std::string too_large = "is larger than " + std::to_string(limit_mib) + " MiB";
  struct stat status {};
  if (::fstat(fd, &status) != 0) return Failed(std::strerror(errno));
  if (S_ISDIR(status.st_mode)) return Failed("is a directory");
  if (S_ISREG(status.st_mode) && static_cast<std::size_t>(status.st_size) > limit) {
    return Failed(too_large);
  }
  std::string text;
  char buffer[65536];
  while (text.size() <= limit) {
    std::size_t wanted = std::min(sizeof buffer, limit + 1 - text.size());
    ssize_t got = ::read(fd, buffer, wanted);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Failed(std::strerror(errno));
    if (got == 0) return text;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return Failed(too_large);
}

}  // namespace

std::string InputFileName(const std::string& file) {
  return file == "-" ? "standard input" : Printable(file);
}

Result<std::string> ReadInputFile(const std::string& file, std::size_t limit_mib) {
  const bool standard_input = file == "-";
  // Standard input stays open; a file of our own closes however the reading ends.
  const Descriptor opened(standard_input ? -1
                                         : ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!standard_input && !opened) return Failed(std::strerror(errno));
  return ReadBounded(standard_input ? STDIN_FILENO : opened.Get(), limit_mib);
}

}  // namespace einricht

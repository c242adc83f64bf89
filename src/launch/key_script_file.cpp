// Reading the key script file: never more than the limit, whatever the file is.
#include "launch/key_script_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/printable.h"

namespace einricht {
namespace {

// Why the script could not be read, or empty when `text` holds it.
std::string ReadBounded(int fd, std::string& text) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return std::strerror(errno);
  if (S_ISDIR(status.st_mode)) return "is a directory";
  if (S_ISREG(status.st_mode) && static_cast<std::size_t>(status.st_size) > kKeyScriptLimit)
    return "is larger than 16 MiB";
  char buffer[65536];
  while (text.size() <= kKeyScriptLimit) {
    std::size_t wanted = std::min(sizeof buffer, kKeyScriptLimit + 1 - text.size());
    ssize_t got = ::read(fd, buffer, wanted);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::strerror(errno);
    if (got == 0) return "";
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return "is larger than 16 MiB";
}

}  // namespace

bool LoadKeyScript(const std::string& file, std::vector<ScriptKey>& keys, std::string& error) {
  const bool standard_input = file == "-";
  const std::string name = standard_input ? "standard input" : Printable(file);
  int fd = standard_input ? STDIN_FILENO : ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = "key script " + name + ": " + std::strerror(errno);
    return false;
  }
  std::string text;
  std::string failure = ReadBounded(fd, text);
  if (!standard_input) ::close(fd);
  if (!failure.empty()) {
    error = "key script " + name + ": " + failure;
    return false;
  }
  KeyScriptResult parsed = ParseKeyScript(text);
  if (!parsed.error.empty()) {
    error = "key script " + name + ", " + parsed.error;
    return false;
  }
  keys = std::move(parsed.keys);
  return true;
}

}  // namespace einricht

// minimal_font_pass: the least a program must do to make a pass's font files as the installer
// makes them (each under a temporary name, in 65000-byte transfers, renamed into place); the
// bench measures the font passes against it. It times itself, from opening the archive to the
// last rename, so its exec and the reading of the list stay outside the figure.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kTransferSize = 65000;

struct Entry {
  long long offset = 0;
  long long size = 0;
  std::string name;
};

bool Fail(const std::string& what) {
  std::perror(what.c_str());
  return false;
}

bool Transfer(int archive, int output, std::size_t count, char* buffer) {
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = ::read(archive, buffer + got, count - got);
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  std::size_t put = 0;
  while (put < count) {
    const ssize_t n = ::write(output, buffer + put, count - put);
    if (n <= 0) return false;
    put += static_cast<std::size_t>(n);
  }
  return true;
}

bool MakeFiles(const std::string& archive_path, const std::vector<Entry>& entries,
               const std::string& directory) {
  static char buffer[kTransferSize];
  const int archive = ::open(archive_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (archive < 0) return Fail(archive_path);
  int number = 0;
  for (const Entry& entry : entries) {
    const std::string temporary = directory + "/.minimal-" + std::to_string(++number);
    const std::string target = directory + "/" + entry.name;
    if (::lseek(archive, entry.offset, SEEK_SET) < 0) return Fail(archive_path);
    const int output = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (output < 0) return Fail(temporary);
    long long remaining = entry.size;
    while (remaining > 0) {
      const std::size_t count = remaining >= static_cast<long long>(kTransferSize)
                                    ? kTransferSize
                                    : static_cast<std::size_t>(remaining);
      if (!Transfer(archive, output, count, buffer)) return Fail(temporary);
      remaining -= static_cast<long long>(count);
    }
    if (::close(output) != 0) return Fail(temporary);
    if (::rename(temporary.c_str(), target.c_str()) != 0) return Fail(target);
  }
  ::close(archive);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fputs(
        "usage: minimal_font_pass ARCHIVE LIST DIRECTORY SECONDS_FILE\n"
        "  LIST: one entry a line, \"OFFSET SIZE NAME\"\n",
        stderr);
    return 64;
  }
  std::vector<Entry> entries;
  std::ifstream list(argv[2]);
  for (Entry entry; list >> entry.offset >> entry.size >> entry.name;) entries.push_back(entry);

  const auto start = std::chrono::steady_clock::now();
  if (!MakeFiles(argv[1], entries, argv[3])) return 1;
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

  std::FILE* figure = std::fopen(argv[4], "w");
  if (figure == nullptr) return 73;
  std::fprintf(figure, "%.9f\n", elapsed.count());
  std::fclose(figure);
  return 0;
}

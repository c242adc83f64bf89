// mkpack: makes a font archive (PACK.DAT) from host files, or lists the entries of one.
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "font_archive_writer.h"
#include "platform/text/cp437.h"

namespace {

using einricht::tools::PackContents;
using einricht::tools::PackEntry;

// Turns command-line arguments into a font archive, or prints what an archive holds. main picks
// the command and passes on the arguments after it; Create collects entries and overrides in a
// PackContents, has BuildFontArchive lay out the bytes and writes them, while List reads a file
// and has ParseFontArchive take it apart. Texts are converted between UTF-8 and code page 437
// here, on the way in and out. Wrong arguments end in Usage with status 64, files that cannot be
// read, parsed or written with 1.
constexpr int kUsageError = 64;

const char* const kHelp =
    R"(usage: mkpack create ARCHIVE BASE_PATH [OPTION]... [HOST_FILE=DOS_PATH]...
       mkpack list ARCHIVE
       mkpack --help

create   writes ARCHIVE as a font archive: BASE_PATH (for example 'C:\X\FONTS\') is the part
         of the stored paths that the setup replaces by its target directory; each
         HOST_FILE=DOS_PATH stores the bytes of HOST_FILE under DOS_PATH (split at the last
         '='). Texts are given in UTF-8 and stored in code page 437, at most 79 characters.
list     prints the entry count, the base path and, per entry, its number, data offset,
         data size and path.

Options of create that write a deliberately damaged archive (for tests and fuzzing):
  --count N         store N as the entry count (0 to 65535) instead of the number of entries
  --base-length N   store N as the length byte of the base path
  --offset N        store N as the data offset of the next entry
  --size N          store N as the data size of the next entry (its bytes are written whole)
  --path-length N   store N as the length byte of the next entry's path

Exit status: 0 done, 1 a file could not be read or written, 64 wrong arguments.
)";

// Answers the exit status, so that callers can report a problem and leave in one return statement.
int Usage(const std::string& problem) {
  std::cerr << "mkpack: " << problem << "\n" << kHelp;
  return kUsageError;
}

// The type of the value sets the range: 65536 does not fit the 16 bits of --count and is refused,
// as is a minus sign for an unsigned type. The whole text must be used up, so "12x" and an empty
// text fail too.
template <typename Number>
bool ParseNumber(const std::string& text, Number& value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end;
}

bool ReadHostFile(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream content;
  // An empty file sets the fail state of content, not of in, so it still counts as read and gives
  // no bytes.
  content << in.rdbuf();
  bytes = content.str();
  return !in.bad();
}

int Create(const std::vector<std::string>& args) {
  if (args.size() < 2) return Usage("create needs ARCHIVE and BASE_PATH");
  PackContents contents;
  contents.base_path = einricht::Utf8ToCp437(args[1]);
  // Gathers the overrides for the entry to come until a HOST_FILE=DOS_PATH argument completes it.
  PackEntry next;
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.rfind("--", 0) == 0) {
      if (i + 1 == args.size()) return Usage(arg + " needs a value");
      // The value is taken as it stands, even with a leading dash, which lets --size -1 work.
      const std::string& value = args[++i];
      bool ok = true;
      if (arg == "--count") {
        std::uint16_t n = 0;
        ok = ParseNumber(value, n);
        contents.count = n;
      } else if (arg == "--base-length") {
        std::uint8_t n = 0;
        ok = ParseNumber(value, n);
        contents.base_path_length = n;
      } else if (arg == "--offset") {
        std::int32_t n = 0;
        ok = ParseNumber(value, n);
        next.offset = n;
      } else if (arg == "--size") {
        std::int32_t n = 0;
        ok = ParseNumber(value, n);
        next.size = n;
      } else if (arg == "--path-length") {
        std::uint8_t n = 0;
        ok = ParseNumber(value, n);
        next.path_length = n;
      } else {
        return Usage("unknown option " + arg);
      }
      if (!ok) return Usage("bad number for " + arg + ": " + value);
      continue;
    }
    // With the last '=' as the split, a host file name may contain one but a DOS path may not:
    // "a=b.scr=C:\B.SCR" reads the file "a=b.scr".
    const std::size_t split = arg.rfind('=');
    if (split == std::string::npos) return Usage("an entry is HOST_FILE=DOS_PATH: " + arg);
    const std::string host_file = arg.substr(0, split);
    if (!ReadHostFile(host_file, next.data)) {
      std::cerr << "mkpack: cannot read " << host_file << "\n";
      return 1;
    }
    next.path = einricht::Utf8ToCp437(arg.substr(split + 1));
    contents.entries.push_back(std::move(next));
    // Starts afresh, so that overrides given for one entry do not carry over to the one after it.
    next = PackEntry{};
  }
  std::string bytes, error;
  // The archive is built in memory before the file is opened, so refused contents leave an
  // existing archive untouched.
  if (!einricht::tools::BuildFontArchive(contents, bytes, error)) return Usage(error);
  std::ofstream out(args[0], std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what is still buffered; the check after it thus also catches a late write
  // error, as well as a failed open.
  out.close();
  if (!out) {
    std::cerr << "mkpack: cannot write " << args[0] << "\n";
    return 1;
  }
  return 0;
}

int List(const std::vector<std::string>& args) {
  if (args.size() != 1) return Usage("list needs exactly one ARCHIVE");
  std::string bytes;
  if (!ReadHostFile(args[0], bytes)) {
    std::cerr << "mkpack: cannot read " << args[0] << "\n";
    return 1;
  }
  einricht::tools::ListedArchive archive;
  std::string error;
  if (!einricht::tools::ParseFontArchive(bytes, archive, error)) {
    std::cerr << "mkpack: " << args[0] << ": " << error << "\n";
    return 1;
  }
  // This is the stored count, which may exceed the lines that follow: with --count 745 it prints
  // 745, but at most 744 entries are listed.
  std::cout << "entries " << archive.count << "\n";
  std::cout << "base " << einricht::Cp437ToUtf8(archive.base_path) << "\n";
  for (std::size_t i = 0; i < archive.entries.size(); ++i) {
    const auto& entry = archive.entries[i];
    std::cout << i + 1 << " " << entry.offset << " " << entry.size << " "
              << einricht::Cp437ToUtf8(entry.path) << "\n";
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage("a command is needed");
  if (args[0] == "--help" || args[0] == "-h") {
    std::cout << kHelp;
    return 0;
  }
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (args[0] == "create") return Create(rest);
  if (args[0] == "list") return List(rest);
  return Usage("unknown command " + args[0]);
}

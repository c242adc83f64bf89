// Archived diskette images: their signatures, and their conversion through libdsk in a confined
// child, which writes the raw image and a report into descriptors of ours.
#include "platform/host/images/archived_image.h"

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "platform/dos_codes.h"
#include "platform/host/files/descriptors.h"
#include "platform/host/files/private_directory.h"
#include "platform/host/images/confined_child.h"
#include "platform/host/images/image_file.h"
#include "platform/host/images/libdsk_reading.h"

namespace einricht {
namespace {

// One row serves two lookups: FormatOf goes from the first bytes to a row, WordsOfDriver from the
// driver libdsk reports to the words for messages.
struct Format {
  std::string_view signature;  // at the start of the file; empty: known by libdsk alone
  const char* driver;          // libdsk's; null: a compression libdsk undoes before a driver
  const char* words;
};

// The signatures are built from C strings, which end at the first NUL, so one holding a zero byte
// would need its length given.
constexpr Format kFormats[] = {
    {"IMD ", "imd", "an ImageDisk file"},
    {"TD", "tele", "a TeleDisk file"},
    {"td", "tele", "a TeleDisk file"},  // advanced compression
    {"CQ\x14", "copyqm", "a CopyQM file"},
    {"ACT Apricot disk image\x1a\x04", "apridisk", "an ApriDisk file"},
    {"MV - CPC", "dsk", "a CPCEMU disk file"},
    {"EXTENDED CPC DSK", "edsk", "an extended CPCEMU disk file"},
    {"LBS\x01", "ldbs", "a LibDsk block store"},
    {"\x1f\x8b", nullptr, "a gzip-compressed file"},
    {"\x76\xff", nullptr, "a squeezed file"},
    {{}, "qrst", "a Quick Release Sector Transfer file"},
    {{}, "ydsk", "a YAZE disk file"},
    {{}, "sap", "a SAP file"},
};

// libdsk's drivers that take any file, as the bytes of a diskette: a file only they take is no
// archived image.
constexpr std::string_view kTakeAnything[] = {"raw", "rawoo", "rawob", "logical", "floppy"};

const Format* FormatOf(std::string_view bytes) {
  for (const Format& format : kFormats) {
    // Every file starts with the empty string, so rows without a signature must be skipped or the
    // first of them would match anything.
    if (!format.signature.empty() && bytes.starts_with(format.signature)) return &format;
  }
  return nullptr;
}

std::string WordsOfDriver(const std::string& driver) {
  for (const Format& format : kFormats) {
    // Compression rows have no driver, and a string must not be compared with null.
    if (format.driver && driver == format.driver) return format.words;
  }
  return "a file of libdsk's driver " + driver;
}

// A descriptor of memory, for what the child writes.
Descriptor MemoryFile(const char* name) {
  return Descriptor(::memfd_create(name, MFD_CLOEXEC));
}

// All of what the child wrote into `fd`, when it is at most `most` bytes.
bool ReadWhole(int fd, std::string& bytes, off_t most) {
  // The size is checked before anything is read, so an oversized result costs no memory here. A
  // read that comes up short counts as a failure too.
  struct stat status;
  if (::fstat(fd, &status) != 0 || status.st_size > most) return false;
  return ReadImageBytes(fd, status.st_size, bytes) == 0 &&
         bytes.size() == static_cast<std::size_t>(status.st_size);
}

bool WriteNewFile(const std::filesystem::path& path, const std::string& bytes) {
  // O_EXCL refuses a name that already exists, a link included, and the mode leaves the copy to
  // its owner.
  Descriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  return fd && WriteWhole(fd.Get(), bytes);
}

// The directory of one conversion, removed with what libdsk left in it.
class ConversionDirectory {
 public:
  // The path stays empty when there is no base or mkdtemp fails, and ConvertArchivedImage tests
  // for that. mkdtemp writes the final name over the X's, hence the string of our own.
  ConversionDirectory() {
    const Result<std::filesystem::path> base = PrivateDirectoryBase();
    if (!base) return;
    std::string pattern = (*base / "einricht-disk-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~ConversionDirectory() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  // A copy would remove the directory while the other object still uses it.
  ConversionDirectory(const ConversionDirectory&) = delete;
  ConversionDirectory& operator=(const ConversionDirectory&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// What the child's report says.
struct Report {
  std::string driver;
  std::string error;
  std::uint64_t sector_size = 0;
  std::uint64_t sectors = 0;
  std::vector<std::uint64_t> unreadable;
  // Set by the closing line; without it the report was cut short and the image does not count as
  // complete.
  bool ended = false;
};

// Each line is a word and its values: "sectors 512 1440" sets a sector size of 512 and a count of
// 1440. Unknown words are skipped, a repeated "driver" or "error" replaces the earlier one, and
// each "unreadable" line adds a sector.
Report ReadReport(const std::string& text) {
  Report report;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t blank = line.find(' ');
    const std::string word = line.substr(0, blank);
    // A word alone, such as "end", has no blank: the word is then the whole line and the rest is
    // empty.
    const std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
    std::istringstream numbers(rest);
    if (word == "driver") report.driver = rest;
    if (word == "error") report.error = rest;
    if (word == "sectors") numbers >> report.sector_size >> report.sectors;
    if (word == "unreadable") {
      std::uint64_t sector = 0;
      if (numbers >> sector) report.unreadable.push_back(sector);
    }
    if (word == "end") report.ended = true;
  }
  return report;
}

}  // namespace

// Goes by signature alone, so a format that only libdsk can tell gives an empty string here as
// well.
std::string ArchivedFormatOf(std::string_view bytes) {
  const Format* format = FormatOf(bytes);
  return format ? format->words : "";
}

// Returns 0 with the image in `raw`, or kDriveNotReady with `raw` empty. An empty `why` then says
// that the file was not recognized as an archived image; otherwise it holds the reason for the
// user.
int ConvertArchivedImage(const std::string& file, RawImage& raw, std::string& why) {
  raw = {};
  why.clear();
  const Format* known = FormatOf(file);
  if (!LibdskBuilt()) {
    if (known) why = std::string(known->words) + "; this build has no libdsk";
    return kDriveNotReady;
  }
  std::string words = known ? known->words : "a file";
  ConversionDirectory directory;
  const std::filesystem::path archive = directory.Path() / "archive";
  Descriptor output = MemoryFile("einricht-raw-image");
  Descriptor report_fd = MemoryFile("einricht-libdsk-report");
  // The directory is tested first: with an empty path the archive would be written into the
  // working directory.
  if (directory.Path().empty() || !output || !report_fd || !WriteNewFile(archive, file)) {
    why = words + " that cannot be read: no room for its conversion (" + std::strerror(errno) + ")";
    return kDriveNotReady;
  }
  // An unknown or compressed file goes in with no driver named.
  const char* type = known ? known->driver : nullptr;
  const ConfinedLimits limits;
  // The descriptors reach the child in the order of the list: fds[0] takes the raw image, fds[1]
  // the report.
  const ConfinedResult ended = RunConfined(
      [&](const std::vector<int>& fds) {
        return ReadThroughLibdsk(archive.c_str(), type, fds[0], fds[1]);
      },
      {output.Get(), report_fd.Get()}, directory.Path(), limits);
  std::string report_text;
  // The result may be ignored: a report over 16 MiB is not read at all, and an empty text has no
  // "end", so the conversion cannot pass for a success.
  ReadWhole(report_fd.Get(), report_text, 1 << 24);
  const Report report = ReadReport(report_text);
  // The driver libdsk reports takes precedence over the signature: a gzip file that turns out to
  // hold an ImageDisk file is named as the latter.
  if (!report.driver.empty()) {
    for (std::string_view anything : kTakeAnything) {
      // Not what libdsk knows as a format: a file for the FAT reader's reasons.
      if (!known && report.driver == anything) return kDriveNotReady;
    }
    words = WordsOfDriver(report.driver);
  } else if (!known) {
    // Neither a signature nor a driver: `why` stays empty, as nothing shows that this is an
    // archived image.
    return kDriveNotReady;
  }
  using End = ConfinedResult::End;
  // A clean exit is not enough; the report must have reached its end as well.
  if (ended.end == End::kExited && ended.exit_code == 0 && report.ended) {
    // The size must match the geometry: 1440 sectors of 512 bytes make 737280 bytes. An image
    // above kLargestImage ends up in the same message as a partial one.
    if (ReadWhole(output.Get(), raw.bytes, kLargestImage) &&
        raw.bytes.size() == report.sector_size * report.sectors) {
      // Unreadable sectors do not fail the conversion; they are kept as byte ranges, sector 3 of
      // 512 bytes starting at 1536.
      for (std::uint64_t sector : report.unreadable)
        AddRange(raw.unreadable, sector * report.sector_size, report.sector_size);
      return 0;
    }
    why = words + " that libdsk read in part only";
  } else if (ended.end == End::kExited && !report.error.empty()) {
    // An error libdsk put into words is preferred to the bare exit code of the last branch.
    why = words + " that libdsk cannot read (libdsk: " + report.error + ")";
  } else if (ended.end == End::kTimedOut) {
    why = words + " that libdsk did not read within " + std::to_string(limits.seconds) + " s";
  } else if (ended.end == End::kSignalled) {
    why = words + " on which libdsk failed (" + strsignal(ended.signal) + ")";
  } else if (ended.end == End::kNotStarted) {
    why =
        words + " that cannot be read: its conversion could not start (" + ended.start_error + ")";
  } else {
    // Also reached with exit code 0, when the report has neither an error nor its end.
    why = words + " on which libdsk failed (it ended with " + std::to_string(ended.exit_code) + ")";
  }
  // A read that failed the size check may have left bytes behind, and a failure must hand back
  // none.
  raw = {};
  return kDriveNotReady;
}

}  // namespace einricht

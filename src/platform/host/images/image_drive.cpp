// The DOS services of drives mapped to image files: searches, directories and reads over the
// image's FAT; every change is refused as on a write-protected diskette.
#include "platform/host/images/image_drive.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>

#include "platform/dos_codes.h"
#include "platform/host/files/dos_names.h"
#include "platform/host/files/host_errors.h"
#include "platform/host/files/volume_label.h"
#include "platform/host/images/archived_image.h"
#include "platform/host/images/device_image.h"
#include "platform/host/images/image_file.h"
#include "platform/text/dos_name_rules.h"

namespace einricht {
namespace {

// Serves DOS file calls from the FAT volume inside an image file. Calls that take a path go
// through Resolve, which fetches the current FatImage from the source and finds the directory
// holding the last component. DiskImage supplies that image and parses the file again only when
// its identity has changed. OpenFile copies a file's whole contents into files_, so reads and
// seeks no longer touch the image and a later change of it does not reach open files.
constexpr std::uint8_t kSpecialAttributes = kHidden | kSystem | kDirectory;

// DOS sizes are signed here: 3000000000 bytes would turn negative and are given as 2147483647.
std::int32_t Capped(std::uint32_t size) {
  return size > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(size);
}

const FatEntry* FindEntry(const std::vector<FatEntry>& entries, const std::string& name) {
  // Only the wanted name is folded, since the entries were stored in upper case. The pointer
  // returned lives as long as the image that owns the list.
  std::string wanted = DosUpper(name);
  for (const FatEntry& entry : entries) {
    if (entry.name == wanted) return &entry;
  }
  return nullptr;
}

}  // namespace

bool DiskImage::Same(const Identity& a, const Identity& b) {
  // The inode shows a file replaced by another, the size and time one rewritten in place.
  return a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec;
}

int DiskImage::Image(std::shared_ptr<const FatImage>& image) {
  // One descriptor for the check and the read, so what is checked is what is read.
  Descriptor fd;
  struct stat status;
  if (OpenImageFile(file_, fd, status, &why_) != 0) {
    // Forgets the earlier read, so the file is parsed anew when it comes back, even with the same
    // identity.
    read_ = false;
    image_.reset();
    return kDriveNotReady;
  }
  Identity now{status.st_dev, status.st_ino, status.st_size, status.st_mtim};
  // A failed parse is remembered too: code_ and why_ stand until the file's identity changes.
  if (!read_ || !Same(now, identity_)) {
    read_ = true;
    identity_ = now;
    image_.reset();
    std::string bytes;
    code_ = ReadImageBytes(fd.Get(), status.st_size, bytes);
    why_ = code_ != 0 ? std::string("a file that cannot be read (") + std::strerror(errno) + ")"
                      : std::string();
    // Dropped before parsing, so File() names the image itself unless Converted makes a new copy.
    converted_ = Descriptor();
    std::unique_ptr<FatImage> parsed;
    // What holds no FAT volume may be an archived image of one.
    if (code_ == 0 && FatImage::Parse(bytes, parsed, &why_) != 0) code_ = Converted(bytes, parsed);
    if (code_ == 0) image_ = std::move(parsed);
  }
  // Shared ownership: a caller still holding the former image keeps it alive after image_ is
  // replaced.
  image = image_;
  return code_;
}

int DiskImage::Converted(const std::string& bytes, std::unique_ptr<FatImage>& parsed) {
  RawImage raw;
  std::string why;
  if (ConvertArchivedImage(bytes, raw, why) != 0) {
    // Without a reason from the conversion, the one from the first parse stays in why_.
    if (!why.empty()) why_ = why;
    return kDriveNotReady;
  }
  const std::string format = ArchivedFormatOf(bytes);
  if (FatImage::Parse(raw.bytes, parsed, &why, raw.unreadable) != 0) {
    why_ =
        (format.empty() ? std::string("an archived image") : format) + ", whose diskette is " + why;
    return kDriveNotReady;
  }
  // The engine mounts a copy of the raw image, which only we hold.
  converted_ = PrivateCopy(raw.bytes);
  return 0;
}

std::filesystem::path DiskImage::File() const {
  // The private copy exists only after Image has converted the file; before that the answer is the
  // original path.
  return converted_ ? PrivateCopyFile(converted_) : file_;
}

Result<> ImageDrivesReadable(const DriveTable& drives) {
  for (const auto& [letter, file] : drives.Entries()) {
    if (drives.KindOf(letter) == DriveKind::kDevice) {
      // A drive without its diskette is no wrong drive: the prompt asks for one.
      if (std::string why = UnreadableDevice(file); !why.empty())
        return Failed(std::string("drive ") + letter + ": " + file.string() + " is " + why);
      continue;
    }
    if (drives.KindOf(letter) != DriveKind::kImage) continue;
    std::shared_ptr<const FatImage> image;
    // A temporary reader: the parsed image is thrown away after the check, and the first failing
    // drive ends the loop.
    DiskImage disk(file);
    if (disk.Image(image) != 0) {
      return Failed(std::string("drive ") + letter + ": " + file.string() + " is " + disk.Why());
    }
  }
  return {};
}

ImageDrive::ImageDrive(std::unique_ptr<ImageSource> source, const CurrentDirectories& current)
    : source_(std::move(source)), current_(current) {}

ImageDrive::~ImageDrive() {
  // Closes the descriptors of files the program left open.
  for (const auto& [handle, file] : files_) ::close(handle);
}

int ImageDrive::Resolve(std::string_view path, bool wildcards, DosPath& parsed,
                        std::shared_ptr<const FatImage>& image, std::uint32_t& directory) {
  // The order decides which error wins: a wrong drive first, then an unreadable image, and only
  // then a malformed path. A bad last component is left in `parsed`, because each caller answers
  // it with its own code.
  int parse_code = ParseDosPath(path, current_, wildcards, parsed);
  if (parse_code == kInvalidDrive) return kInvalidDrive;
  if (int code = source_->Image(image)) return code;
  if (parse_code != 0) return parse_code;
  std::vector<std::string> parents = parsed.components;
  // For the root there is nothing to remove, and Directory answers cluster 0 for an empty list.
  if (!parents.empty()) parents.pop_back();
  return image->Directory(parents, directory);
}

int ImageDrive::FindFirst(std::string_view pattern, std::uint8_t attribute_mask,
                          DirectorySearch& search) {
  DosPath parsed;
  std::shared_ptr<const FatImage> image;
  std::uint32_t directory = 0;
  if (int code = Resolve(pattern, true, parsed, image, directory)) return code;
  if (parsed.bad_last) return kNoMoreFiles;
  if (parsed.components.empty() || parsed.trailing_separator) return kPathNotFound;
  const std::string& name = parsed.components.back();
  const std::vector<FatEntry>* entries = nullptr;
  if (int code = image->List(directory, entries)) return code;
  // A single component means that its parent is the root.
  const bool in_root = parsed.components.size() == 1;
  std::string label;
  std::size_t label_position = 0;
  // The code can be ignored: List has just succeeded for this same directory.
  if (in_root) image->RootLabel(label, label_position);
  const std::optional<DirectoryEntry> label_found =
      LabelEntryFound(label, in_root, name, attribute_mask);
  // List leaves these two out, so they are made up here for subdirectories.
  if (!in_root && (attribute_mask & kDirectory)) {
    for (const char* dots : {".", ".."}) {
      if (MatchesPattern(dots, name)) search.pending.push_back(DirectoryEntry{dots, kDirectory, 0});
    }
  }
  // The label stands among the entries where the root holds it; a mask of its bit alone finds
  // nothing else.
  for (std::size_t i = 0; i <= entries->size(); ++i) {
    if (label_found && i == label_position) search.pending.push_back(*label_found);
    if (i == entries->size() || attribute_mask == kVolumeLabel) continue;
    const FatEntry& entry = (*entries)[i];
    if (!MatchesPattern(entry.name, name)) continue;
    // Hidden, system and directory entries appear only when the mask asks for each such bit they
    // have; read-only and archive bits exclude nothing. A directory is skipped with mask 0 and
    // found with kDirectory.
    if (entry.attribute & kSpecialAttributes & ~attribute_mask) continue;
    search.pending.push_back(DirectoryEntry{entry.name, entry.attribute, Capped(entry.size)});
  }
  return 0;
}

int ImageDrive::OpenFile(std::string_view path, int access, FileHandle& handle) {
  DosPath parsed;
  std::shared_ptr<const FatImage> image;
  std::uint32_t directory = 0;
  if (int code = Resolve(path, false, parsed, image, directory)) return code;
  if (parsed.bad_last || parsed.components.empty() || parsed.trailing_separator)
    return kFileNotFound;
  const std::vector<FatEntry>* entries = nullptr;
  if (int code = image->List(directory, entries)) return code;
  const FatEntry* entry = FindEntry(*entries, parsed.components.back());
  if (!entry) return kFileNotFound;
  if (entry->attribute & kDirectory) return kAccessDenied;
  // Any access but 0 asks to write. A read-only file answers as it would on a writable disk, any
  // other as write-protected.
  if (access != 0) return entry->attribute & kReadOnly ? kAccessDenied : kWriteProtected;
  OpenImageFile file;
  // The whole file is read now, so damage in its chain shows at the opening and not in a later
  // read.
  if (int code = image->Read(*entry, file.contents)) return code;
  // A descriptor of no use but its number, so image handles never meet those of host files.
  int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return DosCodeFromErrno(LastHostError());
  files_[fd] = std::move(file);
  handle = fd;
  return 0;
}

int ImageDrive::ReadFile(FileHandle handle, void* buffer, std::uint32_t count) {
  OpenImageFile& file = files_.at(handle);
  // A seek may have gone past the end; the min keeps the subtraction from wrapping. With 100 bytes
  // and position 150, 0 are available.
  std::size_t available = file.contents.size() - std::min(file.position, file.contents.size());
  std::size_t got = std::min<std::size_t>(count, available);
  if (got > 0) std::memcpy(buffer, file.contents.data() + file.position, got);
  file.position += got;
  // A short read still delivers its bytes and moves the position: 20 asked for at 90 of 100 copies
  // 10 and answers kShortRead.
  return got == count ? 0 : kShortRead;
}

int ImageDrive::SeekFile(FileHandle handle, std::int32_t position) {
  // Positions past the end are accepted; reading there then comes up short.
  if (position < 0) return kInvalidFunction;
  files_.at(handle).position = static_cast<std::size_t>(position);
  return 0;
}

int ImageDrive::FileSize(FileHandle handle, std::int32_t& size) {
  size = Capped(static_cast<std::uint32_t>(files_.at(handle).contents.size()));
  return 0;
}

int ImageDrive::CloseFile(FileHandle handle) {
  // Removed first, so the entry is gone even when the close fails and cannot be mistaken for a
  // later file with the same number.
  files_.erase(handle);
  return ::close(handle) == 0 ? 0 : DosCodeFromErrno(LastHostError());
}

bool ImageDrive::HoldsFile(FileHandle handle) const {
  return files_.count(handle) != 0;
}

int ImageDrive::Refuse(std::string_view path, int missing_code) {
  DosPath parsed;
  std::shared_ptr<const FatImage> image;
  std::uint32_t directory = 0;
  int code = Resolve(path, false, parsed, image, directory);
  // Only a missing path takes the caller's code; an unreadable image or a damaged directory keeps
  // its own. Whether the last component exists is not looked up.
  if (code == kPathNotFound || (code == 0 && parsed.bad_last)) return missing_code;
  return code != 0 ? code : kWriteProtected;
}

int ImageDrive::LocateDirectory(std::string_view path, DosDirectory& names) {
  DosPath parsed;
  std::shared_ptr<const FatImage> image;
  std::uint32_t directory = 0;
  if (int code = Resolve(path, false, parsed, image, directory)) return code;
  if (parsed.bad_last) return kPathNotFound;
  std::uint32_t cluster = 0;
  // Resolve went only as far as the parent; this walks the whole path, so the last component must
  // be a directory too.
  if (int code = image->Directory(parsed.components, cluster)) return code;
  // The names as the image holds them.
  for (std::string& name : parsed.components) name = DosUpper(name);
  names = std::move(parsed.components);
  return 0;
}

int ImageDrive::OpenHostDirectory(std::string_view path,
                                  std::shared_ptr<const ResolvedDirectory>&) {
  DosDirectory names;
  // A missing directory is reported as such before the general refusal.
  if (int code = LocateDirectory(path, names)) return code;
  return kAccessDenied;  // an image has no host directory to work in
}

int ImageDrive::OpenProgram(std::string_view path, std::size_t start_bytes, ProgramFile& program) {
  // As a DOS loader reads it; DOS runs it from the engine's mount of the image.
  FileHandle handle = 0;
  int code = OpenFile(path, 0, handle);
  if (code == kPathNotFound) code = kFileNotFound;
  if (code != 0) return code;
  std::int32_t size = 0;
  code = FileSize(handle, size);
  if (code == 0) {
    program.size = static_cast<std::uint64_t>(size);
    // Cut to the file's size so that the read below is not short: 512 bytes asked of a 300-byte
    // program give 300.
    program.start.assign(std::min<std::size_t>(start_bytes, static_cast<std::size_t>(size)), '\0');
    code = ReadFile(handle, program.start.data(), static_cast<std::uint32_t>(program.start.size()));
    if (code != 0) code = kReadFault;
  }
  // Closed after a failed read as well; the read's error takes precedence over one from closing.
  const int closed = CloseFile(handle);
  return code != 0 ? code : closed;
}

std::int32_t ImageDrive::FreeBytes() {
  std::shared_ptr<const FatImage> image;
  // -1 marks an image that cannot be read; a readable one has 0 bytes free, since nothing can be
  // written to it.
  if (source_->Image(image) != 0) return -1;
  return 0;
}

DriveMount ImageDrive::Mount() const {
  return DriveMount{source_->File(), true, {}};
}

}  // namespace einricht

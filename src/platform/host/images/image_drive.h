// Drives mapped to diskette or disk image files: the DOS services over a FAT image, read only.
// The image is read once for each identity of its file (device, inode, size, modification
// time), so a file replaced while the program runs - a new diskette - is seen at the next call.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dos.h"
#include "platform/host/files/dos_path.h"
#include "platform/host/files/drive_table.h"
#include "platform/host/images/fat_image.h"

namespace einricht {

// The image a file holds, as the file is now.
class DiskImage {
 public:
  explicit DiskImage(std::filesystem::path file) : file_(std::move(file)) {}
  // 152 when the file is gone, is no regular file, is larger than a small disk or holds no
  // FAT12/FAT16 file system; Why() then says what it is, in words that follow "... is".
  int Image(std::shared_ptr<const FatImage>& image);
  const std::string& Why() const { return why_; }

 private:
  struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified = {};
  };
  static bool Same(const Identity& a, const Identity& b);

  std::filesystem::path file_;
  bool read_ = false;
  Identity identity_;
  int code_ = 152;
  std::string why_;
  std::shared_ptr<const FatImage> image_;
};

// The first image drive of the table whose file holds no image that can be read, as a line
// naming it; empty when there is none.
std::string UnreadableImageDrive(const DriveTable& drives);

class ImageDrives {
 public:
  // One drive for each entry of the table that is an image; relative paths start from the
  // current drive and directories, which the caller keeps.
  ImageDrives(const DriveTable& drives, const char& current_drive,
              const std::map<char, DosDirectory>& current);
  ~ImageDrives();  // closes the files still open
  ImageDrives(const ImageDrives&) = delete;
  ImageDrives& operator=(const ImageDrives&) = delete;

  // Whether the path's drive (its own or the current one) is an image drive.
  bool Holds(std::string_view path) const;
  bool HoldsDrive(char letter) const { return drives_.count(letter) != 0; }
  bool HoldsHandle(FileHandle handle) const { return files_.count(handle) != 0; }

  // As Dos does; a search hands over all its entries at once, so Dos::FindNext goes on alone.
  int FindFirst(std::string_view pattern, std::uint8_t attribute_mask, DirectorySearch& search);
  int OpenFile(std::string_view path, std::uint8_t open_mode, FileHandle& handle);
  int ReadFile(FileHandle handle, void* buffer, std::uint32_t count);
  int SeekFile(FileHandle handle, std::int32_t position);
  int FileSize(FileHandle handle, std::int32_t& size);
  int CloseFile(FileHandle handle);
  // Create, delete, make or remove directory: the path is checked as for a writable drive
  // (`missing_code` when its directory is missing or its name is none), then refused with 150.
  int Refuse(std::string_view path, int missing_code);
  // A path that must name a directory: its names from the root.
  int LocateDirectory(std::string_view path, char& drive, DosDirectory& names);
  // 0 when the drive's image can be read, else -1.
  std::int32_t FreeBytes(char letter);

 private:
  struct OpenImageFile {
    std::string contents;
    std::size_t position = 0;
  };
  // The path's image and the first cluster of the directory holding its last component.
  int Resolve(std::string_view path, bool wildcards, DosPath& parsed,
              std::shared_ptr<const FatImage>& image, std::uint32_t& directory);

  std::map<char, DiskImage> drives_;
  const char& current_drive_;
  const std::map<char, DosDirectory>& current_;
  std::map<FileHandle, OpenImageFile> files_;
};

}  // namespace einricht

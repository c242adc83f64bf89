// Drives mapped to diskette or disk image files: the DOS services over a FAT image, read only.
// The image is read once for each identity of its file (device, inode, size, modification
// time), so a file replaced while the program runs - a new diskette - is seen at the next call.
// The drive reads it through its source, so any medium that yields an image serves as one.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/dos.h"
#include "platform/dos_codes.h"
#include "platform/host/files/descriptors.h"
#include "platform/host/files/dos_path.h"
#include "platform/host/files/drive.h"
#include "platform/host/files/drive_table.h"
#include "platform/host/images/fat_image.h"
#include "platform/result.h"

namespace einricht {

// Where an image drive's bytes come from: the image its medium holds now, read again when the
// medium changed. A source of another medium (a device, an archived image) gives the image it
// made of it, and the file of that image for the DOS engine.
class ImageSource {
 public:
  virtual ~ImageSource() = default;
  // 152 when there is no image that can be read now.
  virtual int Image(std::shared_ptr<const FatImage>& image) = 0;
  // The file the DOS engine mounts a private copy of.
  virtual std::filesystem::path File() const = 0;
};

// The image a file holds, as the file is now.
class DiskImage : public ImageSource {
 public:
  explicit DiskImage(std::filesystem::path file) : file_(std::move(file)) {}
  // 152 when the file is gone, is no regular file, is larger than a small disk or holds no
  // FAT12/FAT16 file system; Why() then says what it is, in words that follow "... is".
  int Image(std::shared_ptr<const FatImage>& image) override;
  // The file itself, or for an archived image the raw image it holds, which only we have.
  std::filesystem::path File() const override;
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
  // The diskette of an archived image, through libdsk.
  int Converted(const std::string& bytes, std::unique_ptr<FatImage>& parsed);

  std::string why_;
  std::shared_ptr<const FatImage> image_;
  Descriptor converted_;  // the raw image of an archived one
};

// Fails, in a line naming it, for the first image drive of the table whose file holds no image
// that can be read.
Result<> ImageDrivesReadable(const DriveTable& drives);

// A drive over an image: read only, its files read whole at their opening. A create, delete,
// made or removed directory has its path checked as on a writable drive (a missing directory or
// no valid name answers as there), then is refused with 150; free space is 0.
class ImageDrive : public Drive {
 public:
  // Relative paths start from the current drive and directories, which the caller keeps.
  ImageDrive(std::unique_ptr<ImageSource> source, const CurrentDirectories& current);
  ~ImageDrive() override;  // closes the files still open
  ImageDrive(const ImageDrive&) = delete;
  ImageDrive& operator=(const ImageDrive&) = delete;

  // What it reads. A search hands over all its entries at once, in `pending`.
  int FindFirst(std::string_view pattern, std::uint8_t attribute_mask,
                DirectorySearch& search) override;
  int OpenFile(std::string_view path, int access, FileHandle& handle) override;
  int ReadFile(FileHandle handle, void* buffer, std::uint32_t count) override;
  int SeekFile(FileHandle handle, std::int32_t position) override;
  int FileSize(FileHandle handle, std::int32_t& size) override;
  int CloseFile(FileHandle handle) override;
  bool HoldsFile(FileHandle handle) const override;
  int LocateDirectory(std::string_view path, DosDirectory& names) override;
  // A DOS program on it runs from the engine's mount; a host program has nothing to run from.
  int OpenProgram(std::string_view path, std::size_t start_bytes, ProgramFile& program) override;
  std::int32_t FreeBytes() override;
  DriveMount Mount() const override;

  // What it refuses: every change, a host program's working directory.
  int CreateFile(std::string_view path, CreateMode, FileHandle&) override {
    return Refuse(path, kPathNotFound);
  }
  int DeleteFile(std::string_view path) override { return Refuse(path, kFileNotFound); }
  int MakeDirectory(std::string_view path) override { return Refuse(path, kPathNotFound); }
  int RemoveDirectory(std::string_view path) override { return Refuse(path, kPathNotFound); }
  int WriteFile(FileHandle, const void*, std::uint32_t) override {
    return kAccessDenied;  // its files are opened for reading only
  }
  int OpenHostDirectory(std::string_view path,
                        std::shared_ptr<const ResolvedDirectory>& directory) override;

  // What it has not: writes to move or sync, host directories, a memory of the host.
  int MoveFileBytes(FileHandle, FileHandle, std::uint32_t, std::uint32_t& moved) override {
    moved = 0;
    return 0;
  }
  int DiskReset(std::set<dev_t>&) override { return 0; }
  void Forget() override {}
  std::filesystem::path CanonicalRoot() const override { return {}; }
  std::optional<DosDirectory> DosNamesOfHost(const std::filesystem::path&) const override {
    return std::nullopt;
  }
  std::filesystem::path HostPathOf(std::string_view) override { return {}; }

 private:
  struct OpenImageFile {
    std::string contents;
    std::size_t position = 0;
  };
  // The path's image and the first cluster of the directory holding its last component.
  int Resolve(std::string_view path, bool wildcards, DosPath& parsed,
              std::shared_ptr<const FatImage>& image, std::uint32_t& directory);
  // A change: the path is checked as for a writable drive (`missing_code` when its directory is
  // missing or its name is none), then refused with 150.
  int Refuse(std::string_view path, int missing_code);

  std::unique_ptr<ImageSource> source_;
  const CurrentDirectories& current_;
  std::map<FileHandle, OpenImageFile> files_;
};

}  // namespace einricht

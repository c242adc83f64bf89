// A pass-through Dos that notes what the program asked of it (searches, read sizes, free-space
// drives), installed in `platform` for as long as it lives.
#pragma once

#include <cstdint>
#include <vector>

#include "shared/program_state.h"
#include "support/dos_wrapper.h"

namespace einricht::testing {

class RecordingDos : public DosWrapper {
 public:
  explicit RecordingDos(Dos& target) : DosWrapper(target), saved_(platform.dos) {
    platform.dos = this;
  }
  ~RecordingDos() override { platform.dos = saved_; }

  int FindFirst(std::string_view pattern, std::uint8_t attribute_mask,
                DirectorySearch& search) override {
    ++searches;
    return DosWrapper::FindFirst(pattern, attribute_mask, search);
  }
  int OpenFile(std::string_view path, std::uint8_t open_mode, FileHandle& handle) override {
    open_modes.push_back(open_mode);
    return DosWrapper::OpenFile(path, open_mode, handle);
  }
  int ReadFile(FileHandle handle, void* buffer, std::uint32_t count) override {
    reads.push_back(count);
    return DosWrapper::ReadFile(handle, buffer, count);
  }
  // A chunk moved without the buffer is a read of its size all the same.
  int CopyFileBytes(FileHandle source, FileHandle destination, void* buffer, std::uint32_t count,
                    bool& failed_reading) override {
    reads.push_back(count);
    return DosWrapper::CopyFileBytes(source, destination, buffer, count, failed_reading);
  }
  std::int32_t FreeBytes(int drive_number) override {
    free_space_drives.push_back(drive_number);
    return DosWrapper::FreeBytes(drive_number);
  }

  int searches = 0;
  std::vector<std::uint8_t> open_modes;
  std::vector<std::uint32_t> reads;
  std::vector<int> free_space_drives;

 private:
  Dos* saved_;
};

}  // namespace einricht::testing

// A pass-through Dos, so that a test version overrides one call; and a fault-injecting one that
// fails the k-th operation with a chosen result code.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/dos.h"

namespace einricht {

class DosWrapper : public Dos {
 public:
  explicit DosWrapper(Dos& target) : target_(target) {}

  int FindFirst(std::string_view pattern, std::uint8_t attribute_mask,
                DirectorySearch& search) override {
    return target_.FindFirst(pattern, attribute_mask, search);
  }
  int FindNext(DirectorySearch& search) override { return target_.FindNext(search); }
  int OpenFile(std::string_view path, std::uint8_t open_mode, FileHandle& handle) override {
    return target_.OpenFile(path, open_mode, handle);
  }
  int CreateFile(std::string_view path, FileHandle& handle,
                 CreateMode mode = CreateMode::kTruncate) override {
    return target_.CreateFile(path, handle, mode);
  }
  int ReadFile(FileHandle handle, void* buffer, std::uint32_t count) override {
    return target_.ReadFile(handle, buffer, count);
  }
  int WriteFile(FileHandle handle, const void* buffer, std::uint32_t count) override {
    return target_.WriteFile(handle, buffer, count);
  }
  int CopyFileBytes(FileHandle source, FileHandle destination, void* buffer, std::uint32_t count,
                    bool& failed_reading) override {
    return target_.CopyFileBytes(source, destination, buffer, count, failed_reading);
  }
  int SeekFile(FileHandle handle, std::int32_t position) override {
    return target_.SeekFile(handle, position);
  }
  int FileSize(FileHandle handle, std::int32_t& size) override {
    return target_.FileSize(handle, size);
  }
  int CloseFile(FileHandle handle) override { return target_.CloseFile(handle); }
  int DeleteFile(std::string_view path) override { return target_.DeleteFile(path); }
  int MakeDirectory(std::string_view path) override { return target_.MakeDirectory(path); }
  int RemoveDirectory(std::string_view path) override { return target_.RemoveDirectory(path); }
  int ChangeDirectory(std::string_view path) override { return target_.ChangeDirectory(path); }
  int CurrentDirectory(int drive_number, std::string& directory) override {
    return target_.CurrentDirectory(drive_number, directory);
  }
  std::int32_t FreeBytes(int drive_number) override { return target_.FreeBytes(drive_number); }
  std::string ProgramPath() override { return target_.ProgramPath(); }
  int RunProgram(std::string_view program, std::string_view tail) override {
    return target_.RunProgram(program, tail);
  }
  int DiskReset() override { return target_.DiskReset(); }
  void ResizeMemoryBlock(std::uint32_t paragraphs) override {
    target_.ResizeMemoryBlock(paragraphs);
  }
  void SwapInterruptVectors() override { target_.SwapInterruptVectors(); }

 protected:
  Dos& target_;
};

// Counts the operations that can fail (every call answering a result code, in call order,
// numbered from 1) and answers `code` for operation number `fail_at` instead of performing it.
// Operation names: "FindFirst", "FindNext", "OpenFile", "CreateFile", "ReadFile", "WriteFile",
// "SeekFile", "FileSize", "CloseFile", "DeleteFile", "MakeDirectory", "RemoveDirectory",
// "ChangeDirectory", "CurrentDirectory", "RunProgram".
class FaultInjectingDos : public DosWrapper {
 public:
  // fail_at 0 never fails: a run that only counts. The chooser, when set, picks the code from
  // the operation's name, otherwise `code` is used.
  FaultInjectingDos(Dos& target, int fail_at, int code);
  void ChooseCode(std::function<int(const std::string& operation)> chooser);

  int Count() const { return count_; }
  // The operations performed so far, in order.
  const std::vector<std::string>& Operations() const { return operations_; }
  // The operation that was failed, empty when none.
  const std::string& FailedOperation() const { return failed_; }

  int FindFirst(std::string_view pattern, std::uint8_t attribute_mask,
                DirectorySearch& search) override;
  int FindNext(DirectorySearch& search) override;
  int OpenFile(std::string_view path, std::uint8_t open_mode, FileHandle& handle) override;
  int CreateFile(std::string_view path, FileHandle& handle,
                 CreateMode mode = CreateMode::kTruncate) override;
  int ReadFile(FileHandle handle, void* buffer, std::uint32_t count) override;
  int WriteFile(FileHandle handle, const void* buffer, std::uint32_t count) override;
  // Counted as a ReadFile and a WriteFile, as the copy through the buffer is.
  int CopyFileBytes(FileHandle source, FileHandle destination, void* buffer, std::uint32_t count,
                    bool& failed_reading) override;
  int SeekFile(FileHandle handle, std::int32_t position) override;
  int FileSize(FileHandle handle, std::int32_t& size) override;
  int CloseFile(FileHandle handle) override;
  int DeleteFile(std::string_view path) override;
  int MakeDirectory(std::string_view path) override;
  int RemoveDirectory(std::string_view path) override;
  int ChangeDirectory(std::string_view path) override;
  int CurrentDirectory(int drive_number, std::string& directory) override;
  int RunProgram(std::string_view program, std::string_view tail) override;

 private:
  // True when this operation is the one to fail; `code` then holds the answer.
  bool Fails(const char* operation, int& code);

  int fail_at_;
  int code_;
  int count_ = 0;
  std::function<int(const std::string&)> chooser_;
  std::vector<std::string> operations_;
  std::string failed_;
};

}  // namespace einricht

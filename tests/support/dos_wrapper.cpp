// The pass-through Dos and the fault-injecting one.
#include "support/dos_wrapper.h"

namespace einricht {

FaultInjectingDos::FaultInjectingDos(Dos& target, int fail_at, int code)
    : DosWrapper(target), fail_at_(fail_at), code_(code) {}

// The chooser is asked only at the moment of failing, so it must be set before that operation
// comes up; it then takes precedence over the constructor's code.
void FaultInjectingDos::ChooseCode(std::function<int(const std::string& operation)> chooser) {
  chooser_ = std::move(chooser);
}

// Every counted call passes through here, and its name is recorded whether or not it fails. Only
// an exact match fails, so with fail_at 3 the third call fails and the fourth reaches the target
// again. `code` is left alone when the answer is false.
bool FaultInjectingDos::Fails(const char* operation, int& code) {
  ++count_;
  operations_.emplace_back(operation);
  if (count_ != fail_at_) return false;
  failed_ = operation;
  code = chooser_ ? chooser_(failed_) : code_;
  return true;
}

// The pattern of the simple overrides: count first, then either answer the injected code without
// calling the target, leaving output arguments as they were, or pass the call on.
int FaultInjectingDos::FindFirst(std::string_view pattern, std::uint8_t attribute_mask,
                                 DirectorySearch& search) {
  int code = 0;
  return Fails("FindFirst", code) ? code : target_.FindFirst(pattern, attribute_mask, search);
}

int FaultInjectingDos::FindNext(DirectorySearch& search) {
  int code = 0;
  return Fails("FindNext", code) ? code : target_.FindNext(search);
}

int FaultInjectingDos::OpenFile(std::string_view path, std::uint8_t open_mode, FileHandle& handle) {
  int code = 0;
  return Fails("OpenFile", code) ? code : target_.OpenFile(path, open_mode, handle);
}

// An injected failure neither creates nor truncates the file.
int FaultInjectingDos::CreateFile(std::string_view path, FileHandle& handle, CreateMode mode) {
  int code = 0;
  return Fails("CreateFile", code) ? code : target_.CreateFile(path, handle, mode);
}

int FaultInjectingDos::ReadFile(FileHandle handle, void* buffer, std::uint32_t count) {
  int code = 0;
  return Fails("ReadFile", code) ? code : target_.ReadFile(handle, buffer, count);
}

int FaultInjectingDos::WriteFile(FileHandle handle, const void* buffer, std::uint32_t count) {
  int code = 0;
  return Fails("WriteFile", code) ? code : target_.WriteFile(handle, buffer, count);
}

// One call takes up two operation numbers. With fail_at 5 and four operations counted, the read
// fails; with three counted, the read becomes number 4 and the write fails as number 5.
int FaultInjectingDos::CopyFileBytes(FileHandle source, FileHandle destination, void* buffer,
                                     std::uint32_t count, bool& failed_reading) {
  int code = 0;
  failed_reading = true;
  if (Fails("ReadFile", code)) return code;
  // The target's combined copy cannot be stopped between its halves, so the read is done alone
  // here. It fills the buffer, and nothing is written.
  if (count_ + 1 == fail_at_) {
    // The write is the one to fail, after a real read.
    if (int read = target_.ReadFile(source, buffer, count)) return read;
    // Cleared only after the read has succeeded, so that the caller blames the right file.
    failed_reading = false;
    Fails("WriteFile", code);
    return code;
  }
  int moved = target_.CopyFileBytes(source, destination, buffer, count, failed_reading);
  // When the real read failed no write was attempted, so none is counted.
  if (moved != 0 && failed_reading) return moved;
  // Only counts and records the write: the check above has ruled out that this number is the
  // failing one, so the target's own result is returned.
  Fails("WriteFile", code);
  return moved;
}

int FaultInjectingDos::SeekFile(FileHandle handle, std::int32_t position) {
  int code = 0;
  return Fails("SeekFile", code) ? code : target_.SeekFile(handle, position);
}

int FaultInjectingDos::FileSize(FileHandle handle, std::int32_t& size) {
  int code = 0;
  return Fails("FileSize", code) ? code : target_.FileSize(handle, size);
}

// An injected failure leaves the handle open in the target, since the close never reaches it.
int FaultInjectingDos::CloseFile(FileHandle handle) {
  int code = 0;
  return Fails("CloseFile", code) ? code : target_.CloseFile(handle);
}

int FaultInjectingDos::DeleteFile(std::string_view path) {
  int code = 0;
  return Fails("DeleteFile", code) ? code : target_.DeleteFile(path);
}

int FaultInjectingDos::MakeDirectory(std::string_view path) {
  int code = 0;
  return Fails("MakeDirectory", code) ? code : target_.MakeDirectory(path);
}

int FaultInjectingDos::RemoveDirectory(std::string_view path) {
  int code = 0;
  return Fails("RemoveDirectory", code) ? code : target_.RemoveDirectory(path);
}

int FaultInjectingDos::ChangeDirectory(std::string_view path) {
  int code = 0;
  return Fails("ChangeDirectory", code) ? code : target_.ChangeDirectory(path);
}

int FaultInjectingDos::CurrentDirectory(int drive_number, std::string& directory) {
  int code = 0;
  return Fails("CurrentDirectory", code) ? code : target_.CurrentDirectory(drive_number, directory);
}

// On an injected failure the program is not started, so none of its effects appear.
int FaultInjectingDos::RunProgram(std::string_view program, std::string_view tail) {
  int code = 0;
  return Fails("RunProgram", code) ? code : target_.RunProgram(program, tail);
}

}  // namespace einricht

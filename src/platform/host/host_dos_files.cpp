// HostDos: searches, files and directories, each handed to the drive it lies on, and the trace
// of what they changed.
#include <set>
#include <string>

#include "platform/dos_codes.h"
#include "platform/host/host_dos.h"
#include "platform/host/host_dos_state.h"
#include "platform/text/dos_name_rules.h"

namespace einricht {

// Routes each DOS file call to a drive: calls with a path find it by the drive letter, calls with
// a handle by the record that OpenFile or CreateFile left in the shared files table. A change is
// traced, and its drive marked in changed_for_dos, only after the drive reports success. A search
// starts in FindFirst, which clears what an earlier search left, lets the drive fill it and takes
// the first entry through FindNext.
int HostDos::FindFirst(std::string_view pattern, std::uint8_t attribute_mask,
                       DirectorySearch& search) {
  search.pending.clear();
  search.next = 0;
  search.rest.reset();
  search.rest_next = 0;
  char letter = 0;
  Drive* drive = state_->DriveOf(pattern, letter);
  if (!drive) return kInvalidDrive;
  if (int code = drive->FindFirst(pattern, attribute_mask, search)) return code;
  return FindNext(search);
}

// Hands out the pending entries first and turns to rest only when they are used up; without a rest
// the search ends.
int HostDos::FindNext(DirectorySearch& search) {
  if (search.next < search.pending.size()) {
    search.entry = search.pending[search.next++];
    return 0;
  }
  if (!search.rest) return kNoMoreFiles;
  // The cast is unchecked, so whatever a drive stores in rest must be a SearchRest.
  return std::static_pointer_cast<const SearchRest>(search.rest)->Next(search);
}

int HostDos::OpenFile(std::string_view path, std::uint8_t open_mode, FileHandle& handle) {
  // The low three bits hold the access: 0 reads, 1 writes, 2 does both. Higher bits are ignored,
  // so 0x42 counts as 2, while 0x43 gives 3 and is refused.
  const int access = open_mode & 7;
  if (access > 2) return kInvalidAccessCode;
  char letter = 0;
  Drive* drive = state_->DriveOf(path, letter);
  if (!drive) return kInvalidDrive;
  if (int code = drive->OpenFile(path, access, handle)) return code;
  state_->files[handle] = State::OpenFile{drive, letter, false, {}};
  return 0;
}

int HostDos::CreateFile(std::string_view path, FileHandle& handle, CreateMode mode) {
  char letter = 0;
  Drive* drive = state_->DriveOf(path, letter);
  if (!drive) return kInvalidDrive;
  if (int code = drive->CreateFile(path, mode, handle)) return code;
  state_->changed_for_dos.insert(letter);
  // A reference into the table, so that the fields set below reach the stored record that
  // CloseFile reads.
  State::OpenFile& file = state_->files[handle] = State::OpenFile{drive, letter, false, {}};
  // A file that replaces its old version only at its close is traced when it is in place, so
  // the trace never names a file that did not come to be.
  if (mode == CreateMode::kReplaceWhenClosed) {
    file.replaces = true;
    file.created_as = path;
  } else {
    state_->trace.Record("create " + std::string(path));
  }
  return 0;
}

int HostDos::ReadFile(FileHandle handle, void* buffer, std::uint32_t count) {
  auto it = state_->files.find(handle);
  if (it == state_->files.end()) return kBadHandle;
  return it->second.drive->ReadFile(handle, buffer, count);
}

int HostDos::WriteFile(FileHandle handle, const void* buffer, std::uint32_t count) {
  auto it = state_->files.find(handle);
  if (it == state_->files.end()) return kBadHandle;
  return it->second.drive->WriteFile(handle, buffer, count);
}

// The destination's drive may first move bytes by its own means and reports how many in moved; the
// base class copies the remainder. With a count of 4096 and 1024 moved, 3072 are left. moved must
// not exceed count, or the unsigned subtraction would wrap.
int HostDos::CopyFileBytes(FileHandle source, FileHandle destination, void* buffer,
                           std::uint32_t count, bool& failed_reading) {
  failed_reading = false;
  std::uint32_t moved = 0;
  auto to = state_->files.find(destination);
  if (to != state_->files.end()) {
    if (int code = to->second.drive->MoveFileBytes(source, destination, count, moved)) return code;
  }
  if (moved == count) return 0;
  return Dos::CopyFileBytes(source, destination, buffer, count - moved, failed_reading);
}

int HostDos::SeekFile(FileHandle handle, std::int32_t position) {
  auto it = state_->files.find(handle);
  if (it == state_->files.end()) return kBadHandle;
  return it->second.drive->SeekFile(handle, position);
}

int HostDos::FileSize(FileHandle handle, std::int32_t& size) {
  auto it = state_->files.find(handle);
  if (it == state_->files.end()) return kBadHandle;
  return it->second.drive->FileSize(handle, size);
}

int HostDos::CloseFile(FileHandle handle) {
  auto it = state_->files.find(handle);
  if (it == state_->files.end()) return kBadHandle;
  // A copy, because the table entry is erased before replaces, letter and created_as are used.
  const State::OpenFile file = it->second;
  if (int code = file.drive->CloseFile(handle)) {
    // After a failed close the record goes only if the drive has let go of the file; while the
    // drive still holds it, the handle stays known and can be used again.
    if (!file.drive->HoldsFile(handle)) state_->files.erase(handle);
    return code;
  }
  state_->files.erase(handle);
  if (file.replaces) {
    // Marked a second time, since the new content comes into place at the close, perhaps long
    // after CreateFile marked the drive.
    state_->changed_for_dos.insert(file.letter);
    state_->trace.Record("create " + file.created_as);
  }
  return 0;
}

// Shared by the calls that change the tree by path alone; change selects the Drive method. The
// trace line joins event and the path as the caller wrote it, such as mkdir C:\NEW.
int HostDos::State::ChangeTree(std::string_view path, const char* event,
                               int (Drive::*change)(std::string_view)) {
  char letter = 0;
  Drive* drive = DriveOf(path, letter);
  if (!drive) return kInvalidDrive;
  if (int code = (drive->*change)(path)) return code;
  changed_for_dos.insert(letter);
  trace.Record(event + std::string(" ") + std::string(path));
  return 0;
}

int HostDos::DeleteFile(std::string_view path) {
  return state_->ChangeTree(path, "delete", &Drive::DeleteFile);
}

int HostDos::MakeDirectory(std::string_view path) {
  return state_->ChangeTree(path, "mkdir", &Drive::MakeDirectory);
}

int HostDos::RemoveDirectory(std::string_view path) {
  return state_->ChangeTree(path, "rmdir", &Drive::RemoveDirectory);
}

// Unlike the DOS call, a path with a letter also makes that drive current. An empty path succeeds
// without a trace line.
int HostDos::ChangeDirectory(std::string_view path) {
  if (path.empty()) return 0;
  char letter = 0;
  Drive* drive = state_->DriveOf(path, letter);
  if (!drive) return kInvalidDrive;
  const bool named = DriveLetterOf(path).has_value();
  // A bare C: switches to the drive and keeps the directory last set on it.
  if (named && path.size() == 2) {
    state_->current.drive = letter;
  } else {
    DosDirectory names;
    // Fills a local list, so a failure leaves both the current drive and its directory as they
    // were.
    if (int code = drive->LocateDirectory(path, names)) return code;
    state_->current.of[letter] = std::move(names);
    if (named) state_->current.drive = letter;
  }
  state_->trace.Record("chdir " + std::string(path));
  return 0;
}

int HostDos::CurrentDirectory(int drive_number, std::string& directory) {
  char letter = state_->DriveLetter(drive_number);
  // DriveLetter accepts any number up to 26, so 26 gives Z whether or not it is mapped; hence the
  // second test.
  if (letter == 0 || !state_->DriveNamed(letter)) return kInvalidDrive;
  directory = state_->DosForm(letter, state_->current.of[letter]);
  return 0;
}

std::int32_t HostDos::FreeBytes(int drive_number) {
  Drive* drive = state_->DriveNamed(state_->DriveLetter(drive_number));
  // Answers -1 when the number names no mapped drive.
  return drive ? drive->FreeBytes() : -1;
}

int HostDos::DiskReset() {
  // Each file system once: the run's children write where they like on it.
  std::set<dev_t> synced;
  for (const auto& [letter, drive] : state_->drives) {
    // The set is passed from drive to drive so that a file system already synced can be
    // recognised. The first failure ends the loop, and the drives after it are not reset.
    if (int code = drive->DiskReset(synced)) return code;
  }
  return 0;
}

}  // namespace einricht

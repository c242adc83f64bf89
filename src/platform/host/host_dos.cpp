// HostDos: its start and end, the running program's path and the host path of a DOS path.
#include "platform/host/host_dos.h"

#include <unistd.h>

#include "platform/dos_codes.h"
#include "platform/host/files/dos_names.h"
#include "platform/host/files/directory_drive.h"
#include "platform/host/files/temporary_files.h"

namespace einricht {

HostDos::HostDos(DriveTable drives, HostDosOptions options, Trace& trace,
                 ChildTerminal* child_terminal)
    : state_(
          std::make_unique<State>(std::move(drives), std::move(options), trace, child_terminal)) {
  InstallTemporaryFileHandlers();
  state_->Start();
  state_->known.Forget();  // the first operation finds the tree as it is then
}

HostDos::~HostDos() {
  for (auto& [handle, file] : state_->files) {
    ::close(handle);
    if (!file.temporary.empty()) DropTemporaryFile(file.place->directory.Fd(), file.temporary);
  }
}

void HostDos::MirrorDosChildrenOn(DosChildConsole* console, TextScreen* screen) {
  state_->dos_console = console;
  state_->dos_screen = screen;
}

std::string HostDos::ProgramPath() {
  return state_->program_path;
}

std::filesystem::path HostDos::HostPathOf(std::string_view dos_path) {
  if (state_->images.Holds(dos_path)) return {};
  Location location;
  if (state_->Locate(dos_path, false, kFileNotFound, location) != 0) return {};
  if (location.name.empty()) return location.Directory().HostPath();
  int code = 0;
  std::optional<HostEntry> entry = state_->Find(location, false, code);
  if (code != 0) return {};
  return location.Directory().HostPath() /
         (entry ? entry->host_name : HostNameOfNewDosName(location.name));
}

}  // namespace einricht

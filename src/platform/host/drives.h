// The drives of a drive table, each made of the kind its entry is: the one place that knows the
// kinds of drive.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/host/files/directory_drive.h"
#include "platform/host/files/dos_path.h"
#include "platform/host/files/drive.h"
#include "platform/host/files/drive_table.h"

namespace einricht {

// `volume_labels` are the labels the host options give directory drives; the directory drives
// share `directories`, and every drive reads relative paths against `current`.
// A device drive tells `device_reading` (where set) how far a whole reading of its medium is.
std::map<char, std::unique_ptr<Drive>> MakeDrives(
    const DriveTable& table, const std::map<char, std::string>& volume_labels,
    DirectoryDrives& directories, const CurrentDirectories& current,
    const std::function<void(char drive, int percent)>& device_reading = {});

}  // namespace einricht

// The installed system's data files: ANLAGE.DAT in the current directory and PRI_FLAG.DAT in
// the program's own directory.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "services/shared_types.h"

namespace einricht {

constexpr std::size_t kInstallRecordSize = 654;
using InstallRecord = std::array<std::uint8_t, kInstallRecordSize>;

struct InstallationData {
  InstallRecord record{};
  PrinterSet printers;
  // The directory text of the record (its length byte, at most 79 characters of it).
  std::string InstalledDirectory() const;
};

// ANLAGE.DAT in the current directory of the current drive.
std::string DataFilePath();
// PRI_FLAG.DAT in the directory of the running program.
std::string PrinterFlagPath();
// Ends the program (CannotStartScreen) when a file is missing, of the wrong size or unusable.
InstallationData LoadInstallationData();
[[noreturn]] void CannotStartScreen();

}  // namespace einricht

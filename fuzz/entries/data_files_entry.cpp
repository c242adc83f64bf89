// Loading ANLAGE.DAT and PRI_FLAG.DAT: the first byte tells which exist and how long the flag
// file is (its low two bits), the flag bytes follow, the rest is ANLAGE.DAT.
#include <string>

#include "fuzz/entries/fuzz_entries.h"
#include "fuzz/support/fuzz_world.h"
#include "services/data_files.h"
#include "shared/texts.h"

namespace einricht::fuzz {

int FuzzDataFiles(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t shape = data[0];
  // Limiting this to the bytes left keeps the record's length below from wrapping round. The input
  // 02 41 42 43 gives two flag bytes, 41 42, and a record of one byte, 43.
  const std::size_t flag_size = std::min<std::size_t>(shape & 3, size - 1);
  const std::string flags(reinterpret_cast<const char*>(data + 1), flag_size);
  const std::string record(reinterpret_cast<const char*>(data + 1 + flag_size),
                           size - 1 - flag_size);

  ScriptKey any_key;
  any_key.codes = {' '};
  FuzzWorld world({any_key}, "C:\\TALVEK", "C:\\TALVEK\\EINRICHT.EXE");
  world.WriteFile('C', "TALVEK/EINRICHT.EXE", "");
  // A set bit 2 leaves the flag file out, and a set bit 3 leaves out the record file.
  if (!(shape & 4)) world.WriteFile('C', "TALVEK/PRI_FLAG.DAT", flags);
  if (!(shape & 8)) world.WriteFile('C', "TALVEK/ANLAGE.DAT", record);
  const auto before = HostTree(FuzzWorld::Root());

  InstallationData loaded;
  const std::optional<int> ended = world.Run([&] { loaded = LoadInstallationData(); });
  // Checked before the outcome is looked at, so it holds for a refused load as well as for a
  // successful one.
  Require(HostTree(FuzzWorld::Root()) == before, "loading the data files changed the disk");
  if (ended) {
    Require(*ended == 1, "an unusable data file ended with exit code " + std::to_string(*ended));
    return 0;
  }
  Require(!(shape & 12), "a missing data file was loaded");
  // Getting here means the load was accepted, which is allowed only for a full record and exactly
  // two flag bytes.
  Require(record.size() == kInstallRecordSize && flag_size == 2, "a file of the wrong size loaded");
  Require(std::string(loaded.record.begin(), loaded.record.end()) == record,
          "the record differs from the file");
  // The record's first byte is the length of the directory text, so equal sizes show that nothing
  // was cut off.
  Require(loaded.InstalledDirectory().size() <= kPathLength &&
              loaded.InstalledDirectory().size() == loaded.record[0],
          "the installed directory is cut or too long");
  return 0;
}

}  // namespace einricht::fuzz

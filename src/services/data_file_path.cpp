// Where the installation data file of an installed system lies: the current directory.
#include "services/data_files.h"
#include "shared/program_state.h"
#include "shared/texts.h"

namespace einricht {

std::string DataFilePath() {
  std::string directory;
  platform.dos->CurrentDirectory(0, directory);
  directory = Cut(directory, kPathLength);
  if (directory.empty() || directory.back() != '\\') directory = Cut(directory + '\\', kPathLength);
  return Cut(directory + "ANLAGE.DAT", kPathLength);
}

}  // namespace einricht

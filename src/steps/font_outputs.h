// The output paths of one font archive judged together and against the target directory as it
// is: every file and every directory they need can be made, in whatever order they come.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace einricht {

// Whether the sound output paths of one archive can all be written in turn, judged together
// and against the target as it is now: no path is the archive itself, none names as a directory
// what another writes as a file, no directory to be made is an existing file and no file to be
// written an existing directory, and a directory part over 67 characters names a directory that
// exists (the levels are made from the part cut to 67). Asks the platform.
bool OutputPathsFit(const std::vector<std::string>& output_paths, std::string_view target_directory,
                    std::string_view archive_path);

}  // namespace einricht

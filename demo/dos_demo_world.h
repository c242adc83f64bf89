// The DOS variant of the demo world: the demo diskette with every archive and tool one of our
// own DOS programs (assembled from demo/dos/ with nasm), for a run through the DOS engine.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "demo/demo_world.h"

namespace einricht {

// The DOS programs assembled from demo/dos/, by their file names in `programs`.
constexpr char kDosArchiveStub[] = "ARCHIVE.EXE";
constexpr char kDosConfigurationTool[] = "ANLAGE.COM";
constexpr char kDosFontTool[] = "TYPSTART.COM";
constexpr char kDosApplication[] = "TALVEK.COM";
constexpr char kDosSetupStandIn[] = "EINRICHT.COM";

// A self-extracting archive: the stub followed by the files as it unpacks them.
std::string DosArchive(const std::string& stub, const std::vector<DemoDataFile>& files);

// Creates DIR/A (the diskette) and DIR/C (an empty hard disk) where they are missing; an
// existing world is left as it is.
bool CreateDosDemoWorld(const std::filesystem::path& dir, const std::filesystem::path& programs,
                        std::string& error);

}  // namespace einricht

// The demo world of --demo: a diskette A/ and an empty hard disk C/ in one host directory.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace einricht {

// Creates DIR/A and DIR/C where they are missing; an existing world is left as it is.
bool CreateDemoWorld(const std::filesystem::path& dir, std::string& error);

// What the demo diskette holds besides its programs, for the DOS variant of the world.
struct DemoDataFile {
  std::string name;   // 8.3
  std::string bytes;  // text in code page 437 with CR LF line ends
};
// The data files an archive of the demo world unpacks: "TK", "TXT", "HANDBUCH" or "SYS".
std::vector<DemoDataFile> DemoArchiveDataFiles(const std::string& archive);
// The diskette's label file SYSTEM, its LIESMICH.TXT, and the font archive PACK unpacks.
std::string DemoLabelFile();
std::string DemoReadme();
std::string DemoFontArchiveBytes();

}  // namespace einricht

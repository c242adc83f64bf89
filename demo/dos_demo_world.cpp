// The DOS demo world: the demo diskette's files, packed into our own DOS archive program, with
// our own DOS tools in place of the application's.
#include "demo/dos_demo_world.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace einricht {
namespace {

namespace fs = std::filesystem;

// Room for an 8.3 name of at most 12 characters and at least one closing zero byte.
constexpr std::size_t kNameField = 13;

// Writes the value low byte first, in four bytes whatever the host's byte order: 300 (0x12C)
// becomes 2C 01 00 00.
void AppendNumber(std::string& bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

bool ReadProgram(const fs::path& programs, const char* name, std::string& bytes,
                 std::string& error) {
  std::ifstream in(programs / name, std::ios::binary);
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // A file that can't be opened sets the stream's fail bit, not its bad bit, and yields no bytes,
  // so it is the empty check that catches a missing program.
  if (in.bad() || bytes.empty()) {
    error = "cannot read the DOS program " + (programs / name).string();
    return false;
  }
  return true;
}

bool WriteFile(const fs::path& path, const std::string& bytes, std::string& error) {
  std::error_code code;
  fs::create_directories(path.parent_path(), code);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what is still buffered, so the check below also sees a write that fails only
  // now, such as on a full disk.
  out.close();
  if (!out) error = "cannot write " + path.string();
  return static_cast<bool>(out);
}

}  // namespace

// The layout is the stub, then for each file a 13-byte name, a 4-byte size and its bytes, then an
// end record and the stub's size. A 100-byte stub with one 5-byte file gives 100 + 17 + 5 + 17 + 4
// = 143 bytes, the first record starting at offset 100.
std::string DosArchive(const std::string& stub, const std::vector<DemoDataFile>& files) {
  std::string bytes = stub;
  for (const DemoDataFile& file : files) {
    std::string name = file.name.substr(0, kNameField - 1);
    name.resize(kNameField, '\0');
    bytes += name;
    AppendNumber(bytes, static_cast<std::uint32_t>(file.bytes.size()));
    bytes += file.bytes;
  }
  // The end record is a record header of 17 zero bytes: an empty name and a size of 0.
  bytes += std::string(kNameField + 4, '\0');
  // As the last four bytes of the archive, this can be found from its end and tells where the
  // first record starts.
  AppendNumber(bytes, static_cast<std::uint32_t>(stub.size()));
  return bytes;
}

bool CreateDosDemoWorld(const fs::path& dir, const fs::path& programs, std::string& error) {
  const fs::path diskette = dir / "A";
  const fs::path disk = dir / "C";
  std::error_code code;
  // The programs are read only when the diskette has to be made, so an existing A needs none of
  // them.
  if (!fs::exists(diskette, code)) {
    std::string stub, configuration_tool, font_tool, application, setup;
    if (!ReadProgram(programs, kDosArchiveStub, stub, error) ||
        !ReadProgram(programs, kDosConfigurationTool, configuration_tool, error) ||
        !ReadProgram(programs, kDosFontTool, font_tool, error) ||
        !ReadProgram(programs, kDosApplication, application, error) ||
        !ReadProgram(programs, kDosSetupStandIn, setup, error)) {
      return false;
    }
    std::vector<DemoDataFile> program_archive = DemoArchiveDataFiles("TK");
    program_archive.push_back({"TALVEK.EXE", application});
    program_archive.push_back({"ANLAGE.EXE", configuration_tool});
    program_archive.push_back({"TYPSTART.EXE", font_tool});
    struct HostFile {
      fs::path path;
      std::string bytes;
    };
    // Made aside and put in place whole, so a failure never leaves half a diskette.
    const fs::path a = dir / "A.new";
    // An earlier run that failed may have left files here, and they would otherwise end up on the
    // new diskette.
    fs::remove_all(a, code);
    const std::vector<HostFile> files = {
        {a / "SYSTEM", DemoLabelFile()},
        {a / "EINRICHT.EXE", setup},
        {a / "PACK.EXE", DosArchive(stub, {{"PACK.DAT", DemoFontArchiveBytes()}})},
        {a / "TALVEK" / "LIESMICH.TXT", DemoReadme()},
        {a / "TALVEK" / "TK.EXE", DosArchive(stub, program_archive)},
        {a / "TALVEK" / "TEXTE" / "TXT.EXE", DosArchive(stub, DemoArchiveDataFiles("TXT"))},
        {a / "TALVEK" / "TEXTE" / "HANDBUCH" / "HANDBUCH.EXE",
         DosArchive(stub, DemoArchiveDataFiles("HANDBUCH"))},
        {a / "TALVEK" / "SYS" / "SYS.EXE", DosArchive(stub, DemoArchiveDataFiles("SYS"))},
    };
    for (const HostFile& file : files)
      if (!WriteFile(file.path, file.bytes, error)) return false;
    fs::rename(a, diskette, code);
    if (code) {
      error = "cannot create " + diskette.string() + ": " + code.message();
      return false;
    }
  }
  // An existing directory is no error here, so `code` is checked and not the returned bool, which
  // is false in that case.
  fs::create_directories(disk, code);
  if (code) {
    error = "cannot create " + disk.string() + ": " + code.message();
    return false;
  }
  return true;
}

}  // namespace einricht

// DOSBox as the DOS engine: its configuration, the batch of one run, and what the run left.
#include "platform/host/dosbox_engine.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "platform/host/engine_disk_image.h"

namespace einricht {
namespace {

constexpr char kConfigurationFile[] = "dosbox.conf";
constexpr char kBatchFile[] = "RUN.BAT";
constexpr char kOutputFile[] = "OUT.TXT";
constexpr char kLevelFile[] = "LEVEL.TXT";

// No window, no sound devices, as many cycles as the host gives.
constexpr char kSettings[] = R"([sdl]
fullscreen=false
output=surface
[dosbox]
machine=svga_s3
memsize=16
[cpu]
core=auto
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
disney=false
[sblaster]
sbtype=none
[gus]
gus=false
[midi]
mpu401=none
mididevice=none
[joystick]
joysticktype=none
[serial]
serial1=disabled
serial2=disabled
serial3=disabled
serial4=disabled
[dos]
keyboardlayout=none
[ipx]
ipx=false
)";

// A batch line expands %; the engine takes a host path in double quotes, which cannot hold one.
std::string BatchText(std::string_view text) {
  std::string escaped;
  for (char c : text) escaped += c == '%' ? std::string("%%") : std::string(1, c);
  return escaped;
}

bool QuotedHostPath(const std::filesystem::path& path, std::string& quoted, std::string& error) {
  const std::string text = path.string();
  if (text.find('"') != std::string::npos || text.find('\n') != std::string::npos ||
      text.find('\r') != std::string::npos) {
    error = "the DOS engine cannot mount " + text;
    return false;
  }
  // Appended piece by piece: "literal" + string&& trips a false -Wrestrict in g++ 12.
  quoted = '"';
  quoted += BatchText(text);
  quoted += '"';
  return true;
}

bool WriteFile(const std::filesystem::path& path, const std::string& bytes, std::string& error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) error = "cannot write " + path.string();
  return static_cast<bool>(out);
}

// DOSBox's exit code does not carry the errorlevel: the batch tests it from the top, each
// level jumping to a line that writes its number.
std::string ErrorlevelLines(char private_letter) {
  const std::string level_file = std::string(1, private_letter) + ":\\" + kLevelFile;
  std::string lines;
  for (int level = 255; level >= 1; --level)
    lines += "IF ERRORLEVEL " + std::to_string(level) + " GOTO L" + std::to_string(level) + "\r\n";
  lines += "ECHO 0 >" + level_file + "\r\nGOTO END\r\n";
  for (int level = 255; level >= 1; --level) {
    lines += ":L" + std::to_string(level) + "\r\nECHO " + std::to_string(level) + " >" +
             level_file + "\r\nGOTO END\r\n";
  }
  return lines + ":END\r\n";
}

}  // namespace

char PrivateDriveLetter(const DosWorld& world) {
  for (char letter = 'Y'; letter >= 'A'; --letter) {
    bool used = false;
    for (const DosDrive& drive : world.drives) used = used || drive.letter == letter;
    if (!used) return letter;
  }
  return 0;
}

bool MountCommands(const std::vector<DosDrive>& drives, const std::filesystem::path& private_dir,
                   std::vector<std::string>& lines, std::string& error) {
  for (const DosDrive& drive : drives) {
    std::string quoted;
    if (drive.image) {
      // A private copy: what the program writes to its diskette never reaches the user's image.
      // An image taken away is no diskette in the drive: nothing is mounted there.
      std::error_code absent;
      if (!std::filesystem::is_regular_file(drive.directory, absent)) continue;
      const std::filesystem::path copy = private_dir / (std::string(1, drive.letter) + ".IMG");
      EngineDiskImage disk;
      const int image = ::open(drive.directory.c_str(), O_RDONLY | O_CLOEXEC);
      if (image < 0) {
        error = "cannot open the image " + drive.directory.string();
        return false;
      }
      const bool copied = CopyImageForEngine(image, copy, disk, error);
      ::close(image);
      if (!copied) return false;
      if (!QuotedHostPath(copy, quoted, error)) return false;
      std::string line = "IMGMOUNT " + std::string(1, drive.letter) + " " + quoted +
                         (disk.hard_disk ? " -t hdd" : " -t floppy");
      if (disk.cylinders != 0) {
        line += " -size 512," + std::to_string(kEngineSectorsPerTrack) + "," +
                std::to_string(kEngineHeads) + "," + std::to_string(disk.cylinders);
      }
      lines.push_back(line);
      continue;
    }
    if (!QuotedHostPath(drive.directory, quoted, error)) return false;
    lines.push_back("MOUNT " + std::string(1, drive.letter) + " " + quoted +
                    (drive.diskette ? " -t floppy" : ""));
  }
  return true;
}

bool DosBoxEngine::Prepare(const DosWorld& world, const DosCommand& command,
                           const std::filesystem::path& private_dir, std::string& error) const {
  const char private_letter = PrivateDriveLetter(world);
  if (private_letter == 0) {
    error = "no drive letter is left for the DOS engine's own directory";
    return false;
  }
  std::string private_quoted;
  if (!QuotedHostPath(private_dir, private_quoted, error)) return false;
  const std::string private_drive = std::string(1, private_letter) + ":";

  std::vector<std::string> lines = {"@ECHO OFF"};
  if (!MountCommands(world.drives, private_dir, lines, error)) return false;
  for (const auto& [letter, directory] : world.current_directories) {
    lines.push_back(std::string(1, letter) + ":");
    lines.push_back("CD " + BatchText(directory));
  }
  lines.push_back(std::string(1, world.current_drive) + ":");
  // The redirection comes first, so the tail reaches the program as it is written here. The
  // engine's shell parts the program from a tail only at a blank, so one that starts otherwise
  // (none of the setup's) reaches the program behind one.
  const std::string separator = command.tail.empty() || command.tail.front() == ' ' ? "" : " ";
  lines.push_back(">" + private_drive + "\\" + kOutputFile + " " + BatchText(command.program) +
                  separator + BatchText(command.tail));
  std::string batch;
  for (const std::string& line : lines) batch += line + "\r\n";
  batch += ErrorlevelLines(private_letter) + "EXIT\r\n";

  const std::string configuration = std::string(kSettings) + "[autoexec]\r\nMOUNT " +
                                    private_letter + " " + private_quoted + "\r\n" + private_drive +
                                    "\\" + kBatchFile + "\r\nEXIT\r\n";
  return WriteFile(private_dir / kBatchFile, batch, error) &&
         WriteFile(private_dir / kConfigurationFile, configuration, error);
}

std::vector<std::string> DosBoxEngine::Arguments(const std::filesystem::path& private_dir) const {
  return {"-conf", (private_dir / kConfigurationFile).string()};
}

std::vector<std::pair<std::string, std::string>> DosBoxEngine::Environment(
    const std::filesystem::path&) const {
  return {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}};
}

bool DosBoxEngine::Collect(const std::filesystem::path& private_dir, int& errorlevel,
                           std::string& output) const {
  std::ifstream captured(private_dir / kOutputFile, std::ios::binary);
  output.assign(std::istreambuf_iterator<char>(captured), std::istreambuf_iterator<char>());
  // The batch writes an errorlevel also when the shell found no program to run.
  if (IsShellRefusal(output)) return false;
  std::ifstream level(private_dir / kLevelFile, std::ios::binary);
  return (level >> errorlevel) && errorlevel >= 0 && errorlevel <= 255;
}

bool IsShellRefusal(std::string_view output) {
  constexpr std::string_view kRefusal = "Illegal command: ";
  if (output.substr(0, kRefusal.size()) != kRefusal) return false;
  const std::size_t end = output.find("\r\n");
  return end != std::string_view::npos && end + 2 == output.size();
}

}  // namespace einricht

// DOSBox as the DOS engine: its configuration, the batch of one run, and what the run left.
#include "platform/host/dosbox_engine.h"

#include <fstream>

#include "platform/host/dos_agent_image.h"

namespace einricht {
namespace {

// Turns a DosWorld into what DOSBox reads for one run: a configuration, a batch and the agent
// program, all written to the run's private directory. DOSBox starts from the configuration, whose
// autoexec section mounts that directory as a drive and starts the batch there. The batch mounts
// the world's drives, restores their current directories and starts the agent, which talks over
// the first serial port. Prepare must succeed before the engine is started, since Arguments only
// names the configuration it wrote.
constexpr char kConfigurationFile[] = "dosbox.conf";
constexpr char kBatchFile[] = "RUN.BAT";
constexpr char kAgentFile[] = "AGENT.COM";
constexpr std::uintmax_t kLargestDiskette = 2949120;  // 2.88 MB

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
[dos]
keyboardlayout=none
[ipx]
ipx=false
)";

// A batch line expands %; the engine takes a host path in double quotes, which cannot hold one.
std::string BatchText(std::string_view text) {
  // Each percent sign is doubled so that the batch reader gives back one: a directory 50%OFF is
  // written as 50%%OFF.
  std::string escaped;
  for (char c : text) escaped += c == '%' ? std::string("%%") : std::string(1, c);
  return escaped;
}

bool QuotedHostPath(const std::filesystem::path& path, std::string& quoted, std::string& error) {
  const std::string text = path.string();
  // A line break would end the command early and make the rest of the path a batch line of its
  // own, so such a path is refused like one with a quote.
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
  // Closing flushes the buffer before the state is tested, so a disk that fills up at the last
  // write is reported too. A failed open also ends up here, as the write then does nothing.
  out.close();
  if (!out) error = "cannot write " + path.string();
  return static_cast<bool>(out);
}

}  // namespace

char PrivateDriveLetter(const DosWorld& world) {
  // The search runs downward from Y, as DOSBox keeps Z for its own built-in drive. With A, C and Y
  // in use the result is X; 0 means that all 25 letters are taken.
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
      std::error_code failed;
      std::filesystem::copy_file(drive.directory, copy,
                                 std::filesystem::copy_options::overwrite_existing, failed);
      if (failed) {
        error = "cannot copy the image " + drive.directory.string() + ": " + failed.message();
        return false;
      }
      if (!QuotedHostPath(copy, quoted, error)) return false;
      // The size of the image decides here, not the drive's diskette flag: 1474560 bytes mount as
      // a floppy, 2949121 as a hard disk. If the size cannot be read, file_size gives the largest
      // value, hence a hard disk.
      const bool diskette = std::filesystem::file_size(copy, failed) <= kLargestDiskette;
      lines.push_back("IMGMOUNT " + std::string(1, drive.letter) + " " + quoted +
                      (diskette ? " -t floppy" : " -t hdd"));
      continue;
    }
    if (!QuotedHostPath(drive.directory, quoted, error)) return false;
    lines.push_back("MOUNT " + std::string(1, drive.letter) + " " + quoted +
                    (drive.diskette ? " -t floppy" : ""));
  }
  return true;
}

bool DosBoxEngine::Prepare(const DosWorld& world, const std::filesystem::path& private_dir,
                           const std::string& channel, std::string& error) const {
  const char private_letter = PrivateDriveLetter(world);
  if (private_letter == 0) {
    error = "no drive letter is left for the DOS engine's own directory";
    return false;
  }
  const std::string_view agent = DosAgentImage();
  if (agent.empty()) {
    error = "this build has no DOS agent (nasm was missing)";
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
  // The loop above leaves the last drive it visited current, so the wanted one is selected
  // afterwards. The agent is then started by its full path, which leaves that drive current.
  lines.push_back(std::string(1, world.current_drive) + ":");
  // The agent runs the program it is sent, with its tail exactly as given.
  lines.push_back(private_drive + "\\" + kAgentFile);
  std::string batch;
  for (const std::string& line : lines) batch += line + "\r\n";
  batch += "EXIT\r\n";

  // The private drive is mounted here and not in the batch, because the batch itself lies on it.
  // With letter Y the section mounts Y and then runs Y:\RUN.BAT.
  const std::string configuration = std::string(kSettings) +
                                    "[serial]\r\nserial1=directserial realport:" + channel +
                                    " rxdelay:1000\r\nserial2=disabled\r\nserial3=disabled\r\n"
                                    "serial4=disabled\r\n[autoexec]\r\nMOUNT " +
                                    private_letter + " " + private_quoted + "\r\n" + private_drive +
                                    "\\" + kBatchFile + "\r\nEXIT\r\n";
  // Writing stops at the first file that fails, so the error names that one.
  return WriteFile(private_dir / kBatchFile, batch, error) &&
         WriteFile(private_dir / kAgentFile, std::string(agent), error) &&
         WriteFile(private_dir / kConfigurationFile, configuration, error);
}

std::vector<std::string> DosBoxEngine::Arguments(const std::filesystem::path& private_dir) const {
  return {"-conf", (private_dir / kConfigurationFile).string()};
}

std::vector<std::pair<std::string, std::string>> DosBoxEngine::Environment(
    const std::filesystem::path&) const {
  // SDL's dummy drivers let DOSBox run on a host without a display or a sound device.
  return {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}};
}

}  // namespace einricht

// DOSBox as the DOS engine: its configuration, the batch of one run, and what the run left.
#include "platform/host/engine/dosbox_engine.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "platform/host/engine/agent_image.h"
#include "platform/host/engine/channel_frames.h"
#include "platform/host/engine/name_view.h"
#include "platform/host/files/private_directory.h"
#include "platform/host/images/engine_disk_image.h"
#include "platform/host/images/fat_image.h"
#include "platform/host/images/image_file.h"

namespace einricht {
namespace {

constexpr char kConfigurationFile[] = "dosbox.conf";
constexpr char kBatchFile[] = "RUN.BAT";
constexpr char kAgentFile[] = "AGENT.COM";
// DOSBox 0.74 aborts on a mounted directory of 239 bytes or more (a buffer overflow of its own).
constexpr std::size_t kLongestMountedPath = 238;
constexpr std::size_t kLongestImageName = 7;  // "/A1.IMG" in the private directory

// No window, no sound devices, and a fixed pace. DOS's clock is the engine's and keeps real time
// only while the host keeps up: at 200,000 cycles a millisecond a busy program saw 5 s take 8 s
// here, 60,000 take about half a core. "max" keeps the clock too, but after the kept machine's
// HLT idling it doubles a later child's cost; "auto" runs real mode at 3,000 cycles.
constexpr char kSettings[] = R"([sdl]
fullscreen=false
output=surface
[dosbox]
machine=svga_s3
memsize=16
[cpu]
core=auto
cycles=fixed 60000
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
  std::string escaped;
  for (char c : text) escaped += c == '%' ? std::string("%%") : std::string(1, c);
  return escaped;
}

Result<std::string> QuotedHostPath(const std::filesystem::path& path) {
  const std::string text = path.string();
  if (Result<> mountable = DosBoxCanMount(path); !mountable) return Failed(mountable.reason());
  // Appended piece by piece: "literal" + string&& trips a false -Wrestrict in g++ 12.
  std::string quoted = "\"";
  quoted += BatchText(text);
  quoted += '"';
  return quoted;
}

// The agent's line is the last port, on an interrupt of its own; the ports a program would
// print to take what it sends and go on.
std::string SerialPorts(const std::string& channel) {
  std::string ports = "[serial]\r\n";
  for (int port = 1; port <= 4; ++port) {
    ports += "serial" + std::to_string(port) + "=";
    ports += port == kAgentComPort ? "directserial realport:" + channel +
                                         " rxdelay:1000 irq:" + std::to_string(kAgentIrq)
                                   : std::string("dummy");
    ports += "\r\n";
  }
  return ports;
}

Result<> WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) return Failed("cannot write " + path.string());
  return {};
}

}  // namespace

Result<> DosBoxCanMount(const std::filesystem::path& path) {
  const std::string& text = path.native();
  if (text.find_first_of("\"\n\r") != std::string::npos) {
    return Failed("the DOS engine cannot mount " + text + ": a quote or line break in a path");
  }
  if (text.size() > kLongestMountedPath) {
    return Failed("the DOS engine cannot mount " + text + ": longer than " +
                  std::to_string(kLongestMountedPath) + " bytes");
  }
  return {};
}

Result<> DosEngineCanTake(const DriveTable& drives, bool sandbox) {
  const Result<std::filesystem::path> base_found = PrivateDirectoryBase();
  if (!base_found) return Failed(base_found.reason());
  const std::filesystem::path& base = *base_found;
  if (sandbox) return {};
  // The private directory's own path, with the longest name the engine mounts in it.
  const std::string longest_private =
      base.string() +
      std::string(PrivateDirectoryLength(base) - base.native().size() + kLongestImageName, 'X');
  if (Result<> mountable = DosBoxCanMount(longest_private); !mountable) {
    return Failed("TMPDIR " + base.string() + " is unfit for the DOS engine's private " +
                  "directory (" + mountable.reason() + ")");
  }
  for (const auto& [letter, directory] : drives.Entries()) {
    if (drives.KindOf(letter) != DriveKind::kDirectory) continue;
    std::error_code unresolved;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(directory, unresolved);
    if (unresolved) canonical = directory;
    if (Result<> mountable = DosBoxCanMount(canonical); !mountable) {
      return Failed(std::string("drive ") + letter + ": " + mountable.reason() +
                    " (unless it runs in its sandbox)");
    }
  }
  return {};
}

char PrivateDriveLetter(const DosWorld& world) {
  for (char letter = 'Y'; letter >= 'A'; --letter) {
    bool used = false;
    for (const DosDrive& drive : world.drives) used = used || drive.letter == letter;
    if (!used) return letter;
  }
  return 0;
}

namespace {

// The private copy of image drive `drive` in `private_dir` (`second`: under the other of its two
// names), and the IMGMOUNT command's arguments that mount it; empty arguments when the image is
// gone or holds no FAT volume (no diskette in the drive, as the setup sees it). The copy is made
// from what one descriptor read, within the size checked on it.
Result<std::string> CopyForMount(const DosDrive& drive, const std::filesystem::path& private_dir,
                                 bool second) {
  Descriptor image;
  struct stat status;
  std::string bytes;
  if (OpenImageFile(drive.directory, image, status) != 0 ||
      ReadImageBytes(image.Get(), status.st_size, bytes) != 0)
    return std::string();
  FatVolume volume;
  std::string why;
  if (LocateFatVolume(bytes, volume, why) != 0) return std::string();
  const std::filesystem::path copy =
      private_dir / (std::string(1, drive.letter) + (second ? "1" : "") + ".IMG");
  std::error_code ignored;
  std::filesystem::remove(copy, ignored);
  const Result<EngineDiskImage> disk = CopyImageForEngine(bytes, copy);
  if (!disk) return Failed(disk.reason());
  const Result<std::string> quoted = QuotedHostPath(copy);
  if (!quoted) return quoted;
  std::string arguments =
      std::string(1, drive.letter) + " " + *quoted + (disk->hard_disk ? " -t hdd" : " -t floppy");
  if (disk->cylinders != 0) {
    arguments += " -size 512," + std::to_string(kEngineSectorsPerTrack) + "," +
                 std::to_string(kEngineHeads) + "," + std::to_string(disk->cylinders);
  }
  return arguments;
}

}  // namespace

Result<> MountCommands(const std::vector<DosDrive>& drives,
                       const std::filesystem::path& private_dir, std::vector<std::string>& lines) {
  for (const DosDrive& drive : drives) {
    if (drive.image) {
      // A private copy: what the program writes to its diskette never reaches the user's image.
      // An image taken away is no diskette in the drive: nothing is mounted there.
      const Result<std::string> arguments = CopyForMount(drive, private_dir, false);
      if (!arguments) return Failed(arguments.reason());
      if (!arguments->empty()) lines.push_back("IMGMOUNT " + *arguments);
      continue;
    }
    const Result<std::string> quoted = QuotedHostPath(drive.directory);
    if (!quoted) return Failed(quoted.reason());
    std::string line = "MOUNT " + std::string(1, drive.letter) + " " + *quoted +
                       (drive.diskette ? " -t floppy" : "");
    // The engine takes a label of one word; one with a blank keeps the engine's own.
    if (!drive.label.empty() && drive.label.find(' ') == std::string::npos) {
      line += " -label " + BatchText(drive.label);
    }
    lines.push_back(line);
  }
  return {};
}

Result<bool> DosBoxEngine::Remount(const DosDrive& drive, const std::filesystem::path& private_dir,
                                   int changes, std::vector<DosCommand>& commands) const {
  // The copy mounted now stays whole under its name until the engine lets go of it.
  const Result<std::string> copied = CopyForMount(drive, private_dir, changes % 2 == 1);
  if (!copied) return Failed(copied.reason());
  const std::string& arguments = *copied;
  // A batch's quoting is no tail's: a path with % is left to a new machine.
  if (arguments.find('%') != std::string::npos) return false;
  commands.push_back({"Z:\\MOUNT.COM", std::string(" -u ") + drive.letter});
  if (!arguments.empty()) {
    if (arguments.size() + 1 > kDosTailLength) return false;
    commands.push_back({"Z:\\IMGMOUNT.COM", " " + arguments});
  }
  return true;
}

Result<> DosBoxEngine::Prepare(const DosWorld& world, const std::filesystem::path& private_dir,
                               const std::string& channel) const {
  const char private_letter = PrivateDriveLetter(world);
  if (private_letter == 0)
    return Failed("no drive letter is left for the DOS engine's own directory");
  const std::string_view agent = DosAgentImage();
  if (agent.empty()) return Failed("this build has no DOS agent (nasm was missing)");
  const Result<std::string> private_quoted = QuotedHostPath(private_dir);
  if (!private_quoted) return Failed(private_quoted.reason());
  const std::string private_drive = std::string(1, private_letter) + ":";

  std::vector<std::string> lines = {"@ECHO OFF"};
  if (Result<> mounted = MountCommands(world.drives, private_dir, lines); !mounted) return mounted;
  for (const auto& [letter, directory] : world.current_directories) {
    // A name the engine cannot take is set by the agent, which asks the view for its spelling.
    const std::string traded = EngineSpelling(directory);
    if (std::any_of(traded.begin(), traded.end(), NeedsSpelling)) continue;
    lines.push_back(std::string(1, letter) + ":");
    lines.push_back("CD " + BatchText(traded));
  }
  lines.push_back(std::string(1, world.current_drive) + ":");
  // The agent runs the program it is sent, with its tail exactly as given; its own tail names
  // the run file, then the drives the view serves, which it asks for spellings.
  std::string viewed;
  for (const DosDrive& drive : world.drives) {
    if (drive.viewed) viewed += drive.letter;
  }
  lines.push_back(private_drive + "\\" + kAgentFile + " " + private_drive + "\\" + kRunFileName +
                  (viewed.empty() ? "" : " " + viewed));
  std::string batch;
  for (const std::string& line : lines) batch += line + "\r\n";
  batch += "EXIT\r\n";

  const std::string configuration =
      std::string(kSettings) + SerialPorts(channel) + "[autoexec]\r\nMOUNT " + private_letter +
      " " + *private_quoted + "\r\n" + private_drive + "\\" + kBatchFile + "\r\nEXIT\r\n";
  // There before the engine lists its drive, so it is found as it changes.
  if (Result<> written = WriteFile(private_dir / kRunFileName, {}); !written) return written;
  if (Result<> written = WriteFile(private_dir / kBatchFile, batch); !written) return written;
  if (Result<> written = WriteFile(private_dir / kAgentFile, std::string(agent)); !written)
    return written;
  return WriteFile(private_dir / kConfigurationFile, configuration);
}

std::vector<std::string> DosBoxEngine::Arguments(const std::filesystem::path& private_dir) const {
  return {"-conf", (private_dir / kConfigurationFile).string()};
}

std::vector<std::pair<std::string, std::string>> DosBoxEngine::Environment(
    const std::filesystem::path&) const {
  return {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}};
}

}  // namespace einricht

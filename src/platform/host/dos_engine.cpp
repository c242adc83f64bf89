// One run of a DOS program through an engine, sandboxed, in a private directory removed
// afterwards.
#include "platform/host/dos_engine.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/host/child_process.h"
#include "platform/host/dos_name_view.h"
#include "platform/host/dos_session.h"
#include "platform/host/host_descriptors.h"
#include "platform/host/private_directory.h"
#include "platform/printable.h"

namespace einricht {
namespace {

constexpr char kFuseDevice[] = "/dev/fuse";
constexpr char kViewProgramInside[] = "/einricht/dos-view";

// A directory by its canonical path, with no link on the way: a link put in place of one of its
// components since is refused, not followed. -1 when it is not there.
int OpenWithoutLinks(const std::filesystem::path& directory) {
  open_how how{};
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS;
  const long fd = ::syscall(SYS_openat2, AT_FDCWD, directory.c_str(), &how, sizeof how);
  if (fd >= 0 || errno != ENOSYS) return static_cast<int>(fd);
  return ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

std::string ReadLog(const std::filesystem::path& log) {
  std::ifstream in(log, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The agent's serial line: a pseudo-terminal whose slave the engine opens as its COM1. Our own
// descriptor of the slave keeps it open (and raw) until the engine has it, so nothing sent
// before is lost.
class AgentChannel {
 public:
  AgentChannel() = default;
  ~AgentChannel() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }
  AgentChannel(const AgentChannel&) = delete;
  AgentChannel& operator=(const AgentChannel&) = delete;

  bool Open() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128];
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
        ::ptsname_r(master_, name, sizeof name) != 0) {
      return false;
    }
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios modes{};
    if (slave_ < 0 || ::tcgetattr(slave_, &modes) != 0) return false;
    ::cfmakeraw(&modes);
    if (::tcsetattr(slave_, TCSANOW, &modes) != 0) return false;
    path_ = name;
    return path_.rfind("/dev/", 0) == 0;
  }
  int Master() const { return master_; }
  const std::string& Path() const { return path_; }  // the slave's

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};

// Where the sandbox shows the agent's serial line: below /dev, where the engine looks.
constexpr char kChannelInSandbox[] = "ttyEINRICHT";

DosRunResult NotStarted(std::string reason) {
  std::fprintf(stderr, "einricht: the DOS program was not started: %s\n",
               EscapeControls(reason).c_str());
  DosRunResult result;
  result.reason = std::move(reason);
  return result;
}

}  // namespace

// Names the places and the view program that DosMachine's start builds its sandbox binds from, and
// wraps a single run in a DosMachine; drive C, for one, is shown at /dos/C.
std::filesystem::path SandboxDrivePath(char letter) {
  return std::filesystem::path("/dos") / std::string(1, letter);
}

std::filesystem::path DosNameViewProgram() {
  constexpr char kName[] = "einricht-dos-view";
  std::error_code error;
  const std::filesystem::path own = std::filesystem::read_symlink("/proc/self/exe", error);
  std::vector<std::filesystem::path> candidates;
  // After a failed read `own` is empty, and the bare name left would be looked for in the current
  // directory.
  if (!error) candidates.push_back(own.parent_path() / kName);
#ifdef EINRICHT_DOS_VIEW_INSTALLED
  candidates.emplace_back(EINRICHT_DOS_VIEW_INSTALLED);
#endif
  for (const std::filesystem::path& candidate : candidates) {
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

DosRunResult RunDosProgram(const DosEngine& engine, const DosWorld& world,
                           const DosCommand& command, const DosRunOptions& run_options) {
  SweepEndedPrivateDirectories();
  std::string error;
  PrivateDirectory private_dir(error);
  if (private_dir.Path().empty()) return NotStarted(error);
  const std::filesystem::path engine_program = FindProgram(engine.Program());
  if (engine_program.empty()) return NotStarted("no DOS engine " + engine.Program().string());

  // Sandboxed, the engine sees each directory drive at a place of its own, bound from the
  // directory we hold; an image drive is mounted from its private copy, made on our side.
  DosWorld seen = world;
  DosCommand engine_command = command;
  std::vector<Descriptor> held;
  std::vector<SandboxBind> binds = run_options.extra_binds;
  std::vector<std::string> viewed;  // the drives' places the name view is laid over
  std::filesystem::path view_program;
  if (run_options.sandbox && run_options.name_view && ::access(kFuseDevice, R_OK | W_OK) == 0) {
    view_program = run_options.name_view_program.empty() ? DosNameViewProgram()
                                                         : run_options.name_view_program;
  }
  if (run_options.sandbox) {
    for (DosDrive& drive : seen.drives) {
      if (drive.image) continue;
      const std::filesystem::path inside = SandboxDrivePath(drive.letter);
      Descriptor directory(OpenWithoutLinks(drive.directory));
      // A drive whose directory is gone is no drive there.
      if (directory) {
        binds.push_back({SandboxBind::Kind::kWritable, directory.Get(), drive.directory, inside});
        held.push_back(std::move(directory));
        if (!view_program.empty()) viewed.push_back(inside.string());
      }
      drive.directory = inside;
    }
    if (!viewed.empty()) {
      binds.push_back({SandboxBind::Kind::kReadOnly, -1, view_program, kViewProgramInside});
      binds.push_back({SandboxBind::Kind::kDevice, -1, kFuseDevice, kFuseDevice});
      for (auto& [letter, directory] : seen.current_directories)
        directory = EngineSpelling(directory);
      engine_command.program = EngineSpelling(engine_command.program);
    }
    Descriptor own(::open(private_dir.Path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    binds.push_back(
        {SandboxBind::Kind::kWritable, own.Get(), private_dir.Path(), private_dir.Path()});
    held.push_back(std::move(own));
    std::error_code unresolved;
    const std::filesystem::path real = std::filesystem::canonical(engine_program, unresolved);
    if (!unresolved && !SandboxShowsSystemPath(real))
      binds.push_back({SandboxBind::Kind::kReadOnly, -1, real, engine_program});
  }
  AgentChannel channel;
  if (!channel.Open()) return NotStarted("no pseudo-terminal for the DOS agent");
  std::string channel_name = channel.Path().substr(5);
  if (run_options.sandbox) {
    binds.push_back({SandboxBind::Kind::kDevice, -1, channel.Path(),
                     std::filesystem::path("/dev") / kChannelInSandbox});
    channel_name = kChannelInSandbox;
  }
  if (!engine.Prepare(seen, private_dir.Path(), channel_name, error)) return NotStarted(error);
  const std::filesystem::path log = private_dir.Path() / "engine.log";

  const auto deadline =
      run_options.timeout_seconds > 0
          ? std::chrono::steady_clock::now() + std::chrono::seconds(run_options.timeout_seconds)
          : std::chrono::steady_clock::time_point::max();
  DosSession session(channel.Master(), engine_command, run_options.console, run_options.screen,
                     run_options.output, deadline);
  ChildOptions options;
  options.input_from_null = true;
  options.output_file = log;
  options.supervise = [&session](pid_t child, int& status) {
    return session.Supervise(child, status);
  };
  std::filesystem::path program = engine_program;
  std::vector<std::string> arguments = engine.Arguments(private_dir.Path());
  if (run_options.sandbox) {
    SandboxCommand sandboxed;
    std::filesystem::path inner = engine_program;
    if (!viewed.empty()) {
      // The view's server runs the engine once the views lie over the drives.
      std::vector<std::string> served = viewed;
      served.push_back("--");
      served.push_back(engine_program.string());
      served.insert(served.end(), arguments.begin(), arguments.end());
      arguments = std::move(served);
      inner = kViewProgramInside;
    }
    if (!MakeSandboxCommand(binds, private_dir.Path(), inner, arguments, sandboxed, error,
                            !viewed.empty())) {
      return NotStarted(error);
    }
    program = sandboxed.program;
    arguments = sandboxed.arguments;
    options.inherited_fds = sandboxed.inherited_fds;
  }
  ChildResult child =
      RunChildProcess(program, arguments, private_dir.Path(),
                      EnvironmentWith(engine.Environment(private_dir.Path())), options);
  if (child.start_error) {
    return NotStarted(program.string() + ": " +
                      std::generic_category().message(child.start_error.number));
  }
  DosRunResult result = session.Result(child.exit_status);
  if (result.outcome != DosRunResult::Outcome::kNotStarted) return result;
  if (run_options.sandbox && child.exit_status != 0) {
    std::string failure = SandboxFailure(ReadLog(log));
    if (!failure.empty()) return NotStarted("no sandbox for the DOS engine: " + failure);
  }
  return NotStarted(result.reason);
}

}  // namespace einricht

// The DOS machine kept for the run: its start (private directory, channel, sandbox, engine), the
// frames of each run, and its end.
#include "platform/host/engine/machine.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <random>
#include <system_error>

#include "platform/host/engine/channel.h"
#include "platform/host/engine/engine_log.h"
#include "platform/host/engine/name_view.h"
#include "platform/host/engine/output_files.h"
#include "platform/host/engine/session.h"
#include "platform/host/files/descriptors.h"
#include "platform/host/files/private_directory.h"
#include "platform/host/processes/child_process.h"
#include "platform/text/cp437.h"
#include "platform/text/dos_name_rules.h"
#include "platform/text/printable.h"

namespace einricht {
namespace {

constexpr char kFuseDevice[] = "/dev/fuse";
constexpr char kViewProgramInside[] = "/einricht/dos-view";
// Where the sandbox shows the agent's serial line: below /dev, where the engine looks.
constexpr char kChannelInSandbox[] = "ttyEINRICHT";
constexpr std::size_t kMostRemounts = 8;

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

// The agent's serial line: a pseudo-terminal whose slave the engine opens as its fourth port. Our
// own descriptor of the slave keeps it open (and raw) until the engine has it, so nothing sent
// before is lost.
class AgentChannel {
 public:
  bool Open() {
    master_ = Descriptor(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    char name[128];
    if (!master_ || ::grantpt(master_.Get()) != 0 || ::unlockpt(master_.Get()) != 0 ||
        ::ptsname_r(master_.Get(), name, sizeof name) != 0) {
      return false;
    }
    slave_ = Descriptor(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    termios modes{};
    if (!slave_ || ::tcgetattr(slave_.Get(), &modes) != 0) return false;
    ::cfmakeraw(&modes);
    if (::tcsetattr(slave_.Get(), TCSANOW, &modes) != 0) return false;
    path_ = name;
    return path_.rfind("/dev/", 0) == 0;
  }
  int Master() const { return master_.Get(); }
  // The engine's own user opens the line by its path.
  bool LendTo(uid_t uid, gid_t gid) { return ::fchown(slave_.Get(), uid, gid) == 0; }
  const std::string& Path() const { return path_; }  // the slave's

 private:
  // The slave goes first, as it was opened last.
  Descriptor master_;
  Descriptor slave_;
  std::string path_;
};

// Random, never none and never the last one's.
std::uint32_t NewRunNumber(std::uint32_t last) {
  std::uint32_t number = 0;
  while (number == 0 || number == last) {
    if (::getrandom(&number, sizeof number, 0) == static_cast<ssize_t>(sizeof number)) continue;
    if (errno != EINTR) number = std::random_device()();
  }
  return number;
}

// In place, under the name the engine already lists; the agent reads it on the run command.
bool WriteRunFile(const std::filesystem::path& path, std::string_view records) {
  Descriptor file(::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC));
  return file && WriteWhole(file.Get(), records);
}

DosRunResult NotStarted(std::string reason) {
  DosRunResult result;
  result.reason = std::move(reason);
  return result;
}

// What DOS's shell would start: a .COM or .EXE name (a batch needs the shell, which we keep out).
bool RunsAsProgram(std::string_view path) {
  if (path.size() < 4 || path[path.size() - 4] != '.') return false;
  std::string extension;
  for (char c : path.substr(path.size() - 3)) extension += AsciiUpper(c);
  return extension == "COM" || extension == "EXE";
}

// What the machine's mount of a drive stands on: a directory as the one it bound or mounted
// (a directory put in its place needs a new machine), an image file as the one it copied.
struct DriveIdentity {
  bool present = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modified = 0;  // nanoseconds
  std::int64_t changed = 0;

  bool operator==(const DriveIdentity&) const = default;
};

std::int64_t Nanoseconds(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

DriveIdentity IdentityOf(const DosDrive& drive) {
  struct stat status;
  DriveIdentity identity;
  if (drive.image) {
    if (::stat(drive.directory.c_str(), &status) != 0) return identity;
    identity.size = status.st_size;
    identity.modified = Nanoseconds(status.st_mtim);
    identity.changed = Nanoseconds(status.st_ctim);
  } else {
    Descriptor directory(OpenWithoutLinks(drive.directory));
    if (!directory || ::fstat(directory.Get(), &status) != 0) return identity;
  }
  identity.present = true;
  identity.device = status.st_dev;
  identity.inode = status.st_ino;
  return identity;
}

bool SameDrives(const std::vector<DosDrive>& one, const std::vector<DosDrive>& other) {
  if (one.size() != other.size()) return false;
  for (std::size_t i = 0; i < one.size(); ++i) {
    if (one[i].letter != other[i].letter || one[i].directory != other[i].directory ||
        one[i].diskette != other[i].diskette || one[i].image != other[i].image ||
        one[i].label != other[i].label) {
      return false;
    }
  }
  return true;
}

// The program ends from inside a run (an ending unwinds through it): the machine goes first.
class StoppedIfUnwound {
 public:
  explicit StoppedIfUnwound(DosMachine& machine) : machine_(machine) {}
  ~StoppedIfUnwound() {
    if (std::uncaught_exceptions() > unwinding_) machine_.Stop();
  }
  StoppedIfUnwound(const StoppedIfUnwound&) = delete;
  StoppedIfUnwound& operator=(const StoppedIfUnwound&) = delete;

 private:
  DosMachine& machine_;
  int unwinding_ = std::uncaught_exceptions();
};

}  // namespace

struct DosMachine::Started {
  explicit Started(std::unique_ptr<PrivateDirectory> directory)
      : private_dir(std::move(directory)) {}

  std::unique_ptr<PrivateDirectory> private_dir;
  AgentChannel channel;
  std::unique_ptr<OutputFiles> output_files;
  std::unique_ptr<EngineLog> log = std::make_unique<EngineLog>();
  EngineIdentity identity;
  std::vector<Descriptor> held;  // what the sandbox binds, by descriptor
  std::vector<DosDrive> drives;  // as the run that started it named them
  std::vector<DriveIdentity> identities;
  std::vector<int> image_changes;  // by drive: how often its image was mounted anew
  bool sandbox = true;
  bool name_view = true;
  std::filesystem::path name_view_program;
  pid_t keeper = -1;
  bool agent_waits = false;  // the last run ended in the agent, which waits for the next
  bool fresh = true;         // the engine's listings are new: none is dropped
  bool ran = false;          // a run was sent
  std::uint32_t taken = 0;   // the number of the last run the agent took; 0: none yet
};

DosMachine::DosMachine(const DosEngine& engine) : engine_(engine) {}

DosMachine::~DosMachine() {
  Stop();
}

pid_t DosMachine::Keeper() const {
  return started_ ? started_->keeper : -1;
}

void DosMachine::Stop() {
  if (!started_) return;
  StopLastingChild(started_->keeper);
  started_.reset();
}

void DosMachine::StartEarly(const DosWorld& world, const DosRunOptions& options) {
  if (started_) return;
  Result<std::unique_ptr<Started>> started = Start(world, options, true);
  if (!started) return;
  started_ = std::move(*started);
  // What the setup changes until the first run is dropped from the engine's listings then.
  started_->fresh = false;
}

Result<std::unique_ptr<DosMachine::Started>> DosMachine::Start(const DosWorld& world,
                                                               const DosRunOptions& run_options,
                                                               bool early) {
  SweepEndedPrivateDirectories();
  Result<std::unique_ptr<PrivateDirectory>> private_dir = PrivateDirectory::Make();
  if (!private_dir) return Failed(private_dir.reason());
  auto machine = std::make_unique<Started>(std::move(*private_dir));
  const std::filesystem::path& private_path = machine->private_dir->Path();
  machine->output_files = std::make_unique<OutputFiles>(private_path);
  const std::filesystem::path engine_program = FindProgram(engine_.Program());
  if (engine_program.empty()) return Failed("no DOS engine " + engine_.Program().string());
  machine->drives = world.drives;
  machine->sandbox = run_options.sandbox;
  machine->name_view = run_options.name_view;
  machine->name_view_program = run_options.name_view_program;
  // Taken before the engine copies or binds anything: a change since is seen by the next run.
  // Early, an image is taken for no diskette in its drive: the first run mounts it.
  for (const DosDrive& drive : world.drives)
    machine->identities.push_back(early && drive.image ? DriveIdentity{} : IdentityOf(drive));
  machine->image_changes.assign(world.drives.size(), 0);

  // Sandboxed, the engine sees each directory drive at a place of its own, bound from the
  // directory we hold (root's engine through an owner's view of it); an image drive is mounted
  // from its private copy, made on our side.
  DosWorld seen = world;
  if (early) {
    for (DosDrive& drive : seen.drives) {
      if (drive.image) drive.directory.clear();
    }
  }
  std::vector<SandboxBind> binds = run_options.extra_binds;
  std::vector<std::pair<std::string, dev_t>> placed_devices;
  std::vector<std::string> viewed;  // the drives' places the name view is laid over
  // Where the view cannot be laid over the drives, the engine sees them as they are.
  std::string without_view;
  const std::filesystem::path view_program = NameViewFor(run_options, without_view);
  EngineIdentity& identity = machine->identity;
  if (run_options.sandbox) {
    Result<EngineIdentity> made = MakeEngineIdentity();
    if (!made) return Failed(made.reason());
    identity = std::move(*made);
  }
  // Root's engine gets a device of its own for the view's connection, as /dev/fuse is root's.
  struct stat fuse_device {};
  if (!view_program.empty() && identity.own && ::stat(kFuseDevice, &fuse_device) != 0) {
    return Failed(std::string("/dev/fuse: ") + std::strerror(errno));
  }
  // Bound from a descriptor; root's engine gets each as a copy of its mount laid out in its
  // sandbox's own places (a writable one as an owner's view), so that its user needs no way to
  // the host path and reaches nothing above it.
  std::vector<std::pair<int, std::string>> placed;
  auto bind = [&machine, &identity, &binds, &placed](int fd, const std::filesystem::path& host,
                                                     const std::filesystem::path& inside,
                                                     SandboxBind::Kind kind) -> Result<> {
    Descriptor held(fd);
    if (!held) {
      return Failed("cannot open " + host.string() +
                    " for the DOS engine: " + std::strerror(errno));
    }
    SandboxBind place{kind, held.Get(), host, inside};
    if (identity.own) {
      Result<Descriptor> copy = kind == SandboxBind::Kind::kWritable
                                    ? OwnersView(held.Get(), identity)
                                    : DetachedCopy(held.Get());
      if (!copy) {
        return Failed(host.string() + " cannot be lent to the DOS engine's own user (" +
                      copy.reason() + ")");
      }
      place.fd = copy->Get();
      place.placed = std::to_string(placed.size() + 1);
      placed.emplace_back(copy->Get(), place.placed);
      machine->held.push_back(std::move(*copy));
    }
    binds.push_back(place);
    machine->held.push_back(std::move(held));
    return {};
  };
  if (run_options.sandbox) {
    for (DosDrive& drive : seen.drives) {
      if (drive.image) continue;
      const std::filesystem::path inside = SandboxDrivePath(drive.letter);
      // A drive whose directory is gone is no drive there.
      const int directory = OpenWithoutLinks(drive.directory);
      if (directory >= 0) {
        if (Result<> bound = bind(directory, drive.directory, inside, SandboxBind::Kind::kWritable);
            !bound) {
          return Failed(bound.reason());
        }
        if (!view_program.empty()) {
          viewed.push_back(inside.string());
          drive.viewed = true;
        }
      }
      drive.directory = inside;
    }
    if (!viewed.empty()) {
      std::filesystem::path device = kFuseDevice;
      if (identity.own) {
        placed_devices.emplace_back("fuse", fuse_device.st_rdev);
        device = std::filesystem::path(kSandboxPlaces) / "fuse";
      }
      binds.push_back({SandboxBind::Kind::kDevice, -1, device, kFuseDevice});
      if (Result<> bound = bind(::open(view_program.c_str(), O_PATH | O_CLOEXEC), view_program,
                                kViewProgramInside, SandboxBind::Kind::kReadOnly);
          !bound) {
        return Failed(bound.reason());
      }
    }
    if (Result<> bound = bind(::open(private_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC),
                              private_path, private_path, SandboxBind::Kind::kWritable);
        !bound) {
      return Failed(bound.reason());
    }
    std::error_code unresolved;
    const std::filesystem::path real = std::filesystem::canonical(engine_program, unresolved);
    if (!unresolved && !SandboxShowsSystemPath(real)) {
      if (Result<> bound = bind(::open(real.c_str(), O_PATH | O_CLOEXEC), real, engine_program,
                                SandboxBind::Kind::kReadOnly);
          !bound) {
        return Failed(bound.reason());
      }
    }
  }
  if (!machine->channel.Open() ||
      (identity.own && !machine->channel.LendTo(identity.uid, identity.gid))) {
    return Failed("no pseudo-terminal for the DOS agent");
  }
  std::string channel_name = machine->channel.Path().substr(5);
  if (run_options.sandbox) {
    binds.push_back({SandboxBind::Kind::kDevice, -1, machine->channel.Path(),
                     std::filesystem::path("/dev") / kChannelInSandbox});
    channel_name = kChannelInSandbox;
  }
  if (Result<> prepared = engine_.Prepare(seen, private_path, channel_name); !prepared) {
    return Failed(prepared.reason());
  }

  ChildOptions options;
  options.input_from_null = true;
  options.output_fd = machine->log->Open();
  if (options.output_fd < 0) {
    return Failed(std::string("no pipe for the DOS engine's log: ") + std::strerror(errno));
  }
  std::filesystem::path program = engine_program;
  std::vector<std::string> arguments = engine_.Arguments(private_path);
  if (run_options.sandbox) {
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
    const Result<SandboxCommand> sandboxed =
        MakeSandboxCommand(binds, private_path, inner, arguments, !viewed.empty());
    if (!sandboxed) return Failed(sandboxed.reason());
    program = sandboxed->program;
    arguments = sandboxed->arguments;
    options.inherited_fds = sandboxed->inherited_fds;
    if (identity.own) {
      options.places = kSandboxPlaces;
      options.placed_mounts = sandboxed->placed_mounts;
      options.placed_devices = placed_devices;
    }
    options.unprivileged = identity.own;
    options.uid = identity.uid;
    options.gid = identity.gid;
  }
  const LastingChild child =
      StartLastingChild(program, arguments, private_path,
                        EnvironmentWith(engine_.Environment(private_path)), options);
  machine->log->Started();
  if (child.start_error) {
    return Failed(program.string() + ": " +
                  std::generic_category().message(child.start_error.number));
  }
  machine->keeper = child.pid;
  return machine;
}

DosRunResult DosMachine::Run(const DosWorld& world, const DosCommand& command,
                             const DosRunOptions& options) {
  if (!RunsAsProgram(command.program))
    return NotStarted("DOS starts only programs named .COM or .EXE, not " +
                      Cp437ToUtf8(command.program));
  // A changed diskette is mounted anew in the running machine; anything else that changed
  // under it needs a new one.
  std::vector<DosCommand> remounts;
  std::vector<std::pair<std::size_t, DriveIdentity>> remounted;
  if (started_) {
    int status = 0;
    bool fits = !LastingChildEnded(started_->keeper, status) &&
                (started_->agent_waits || !started_->ran) && started_->sandbox == options.sandbox &&
                started_->name_view == options.name_view &&
                started_->name_view_program == options.name_view_program &&
                SameDrives(started_->drives, world.drives);
    for (std::size_t i = 0; fits && i < world.drives.size(); ++i) {
      const DriveIdentity now = IdentityOf(world.drives[i]);
      if (now == started_->identities[i]) continue;
      fits = world.drives[i].image;
      if (fits) {
        const Result<bool> remount = engine_.Remount(world.drives[i], started_->private_dir->Path(),
                                                     started_->image_changes[i] + 1, remounts);
        if (!remount) {
          Stop();
          return NotStarted(remount.reason());
        }
        fits = *remount;
      }
      remounted.emplace_back(i, now);
    }
    // The agent holds a run's frames in 4 KB: more diskettes changed at once need a new machine.
    if (!fits || remounted.size() > kMostRemounts) {
      Stop();
      remounts.clear();
      remounted.clear();
    }
  }
  if (!started_) {
    Result<std::unique_ptr<Started>> started = Start(world, options);
    if (!started) return NotStarted(started.reason());
    started_ = std::move(*started);
  }
  for (const auto& [drive, identity] : remounted) {
    started_->identities[drive] = identity;
    ++started_->image_changes[drive];
  }
  Started& machine = *started_;

  // The diskettes changed, each drive's current directory as the setup holds it, the listings
  // of hard disks changed since dropped first (a diskette's the engine reads afresh), then the
  // program: the run file's records.
  std::string records;
  for (const DosCommand& remount : remounts) {
    const std::string record = PrepareRecord(remount.program, remount.tail);
    if (record.empty()) {
      Stop();
      return NotStarted("the DOS engine cannot be told to change its diskette");
    }
    records += record;
  }
  for (const DosDrive& drive : world.drives) {
    auto held = world.current_directories.find(drive.letter);
    const std::string directory = held == world.current_directories.end() ? "\\" : held->second;
    const bool rescan = !machine.fresh && !drive.image && !drive.diskette && drive.changed;
    // As the setup holds them: the agent trades and spells them as the program's paths.
    records += DirectoryRecord(std::string(1, drive.letter) + ":" + directory, rescan);
  }
  records += ViewRecord(static_cast<std::uint8_t>((options.live_screen ? kViewScreen : 0) |
                                                  (options.text_copy ? kViewText : 0)));
  const std::string program = ProgramRecord(world.current_drive, command.program, command.tail);
  if (program.empty()) return NotStarted("the program's path cannot be given to the DOS engine");
  records += program;
  if (records.size() > kAgentCommandRoom) {
    Stop();
    return NotStarted("the DOS engine cannot be told the run: its directories are too long");
  }
  if (!WriteRunFile(machine.private_dir->Path() / kRunFileName, records)) {
    Stop();
    return NotStarted("cannot write the DOS engine's run file");
  }
  // The run's number is known to us and the agent alone: whatever else speaks on the line
  // cannot pass for the run.
  const std::uint32_t run = NewRunNumber(machine.taken);

  const auto deadline =
      options.timeout_seconds > 0
          ? std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds)
          : std::chrono::steady_clock::time_point::max();
  DosSession session(machine.channel.Master(), run, machine.taken, RunCommand(run, records),
                     machine.agent_waits, options.console, options.screen, options.output, deadline,
                     machine.output_files.get());
  machine.agent_waits = false;
  machine.fresh = false;
  machine.ran = true;
  int status = 0;
  bool ended = false;
  {
    const StoppedIfUnwound stopped(*this);
    const LastingChildRuns runs(machine.keeper);
    ended = session.Supervise(machine.keeper, status);
  }
  // The sandbox and the view end as their command ended, a signal as 128 and its number.
  if (ended && machine.sandbox && WIFEXITED(status) && WEXITSTATUS(status) > 128 &&
      WEXITSTATUS(status) < 128 + NSIG)
    status = WEXITSTATUS(status) - 128;
  DosRunResult result = session.Result(status);
  if (!ended && session.AgentWaits()) {
    machine.agent_waits = true;
    machine.taken = run;
    if (result.outcome == DosRunResult::Outcome::kNotStarted) return NotStarted(result.reason);
    return result;
  }
  // A run that did not end in the agent leaves no machine to trust.
  const bool sandboxed = machine.sandbox;
  const std::unique_ptr<EngineLog> log = std::move(machine.log);
  Stop();
  const std::string printed = log->Drained();
  if (result.outcome != DosRunResult::Outcome::kNotStarted) return result;
  if (sandboxed && status != 0) {
    std::string failure = SandboxFailure(printed);
    if (!failure.empty()) return NotStarted("no sandbox for the DOS engine: " + failure);
  }
  return NotStarted(result.reason);
}

}  // namespace einricht

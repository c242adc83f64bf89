// One run of a DOS program through an engine, sandboxed, in a private directory removed
// afterwards.
#include "platform/host/dos_engine.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/host/child_process.h"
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

DosRunResult NotStarted(std::string reason) {
  std::fprintf(stderr, "einricht: the DOS program was not started: %s\n",
               EscapeControls(reason).c_str());
  DosRunResult result;
  result.reason = std::move(reason);
  return result;
}

}  // namespace

std::filesystem::path SandboxDrivePath(char letter) {
  return std::filesystem::path("/dos") / std::string(1, letter);
}

std::filesystem::path DosNameViewProgram() {
  constexpr char kName[] = "einricht-dos-view";
  std::error_code error;
  const std::filesystem::path own = std::filesystem::read_symlink("/proc/self/exe", error);
  std::vector<std::filesystem::path> candidates;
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
  DosRunResult result;
  if (!engine.Prepare(seen, command, private_dir.Path(), error)) return NotStarted(error);
  const std::filesystem::path log = private_dir.Path() / "engine.log";

  ChildOptions options;
  options.input_from_null = true;
  options.output_file = log;
  options.timeout_seconds = run_options.timeout_seconds;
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
  if (child.timed_out) {
    result.outcome = DosRunResult::Outcome::kTimedOut;
    return result;
  }
  if (run_options.sandbox && child.exit_status != 0) {
    std::string failure = SandboxFailure(ReadLog(log));
    if (!failure.empty()) return NotStarted("no sandbox for the DOS engine: " + failure);
  }
  if (!engine.Collect(private_dir.Path(), result.errorlevel, result.output)) {
    return NotStarted(engine.Program().string() + " ended (" + std::to_string(child.exit_status) +
                      ") before the program did");
  }
  result.outcome = DosRunResult::Outcome::kRan;
  if (run_options.output) {
    // What was held first, then the rest piece by piece: the output never is in memory whole.
    run_options.output(result.output);
    if (result.output.size() == kHeldOutput) {
      std::ifstream rest(engine.OutputFile(private_dir.Path()), std::ios::binary);
      rest.seekg(static_cast<std::streamoff>(kHeldOutput));
      std::string piece(kHeldOutput, '\0');
      while (rest.read(piece.data(), static_cast<std::streamsize>(piece.size())) ||
             rest.gcount() > 0) {
        run_options.output(std::string_view(piece.data(), static_cast<std::size_t>(rest.gcount())));
      }
    }
    result.output.clear();
  }
  return result;
}

}  // namespace einricht

// Parses the host options, builds the platform and runs the program on it.
#include <signal.h>
#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "demo/demo_world.h"
#include "installer/endings.h"
#include "installer/entry.h"
#include "launch/host_options.h"
#include "launch/host_session.h"
#include "platform/host/image_drive.h"
#include "platform/process_end.h"
#include "services/program_state.h"

namespace einricht {
namespace {

std::filesystem::path HostExecutable(const char* argv0) {
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) return self;
  return std::filesystem::absolute(argv0, error);
}

// Test-only: with EINRICHT_TEST_CRASH in the environment, SIGUSR1 makes the program touch a
// page it may not touch, so the terminal tests can provoke a real crash at a moment they choose.
volatile int* forbidden_page = nullptr;

void Crash(int) {
  *forbidden_page = 1;
}

void ArmTestCrash() {
  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) return;
  forbidden_page = static_cast<volatile int*>(page);
  signal(SIGUSR1, Crash);
}

int RunProgramOnPlatform(const HostOptions& options, const std::filesystem::path& executable) {
  std::string error;
  std::unique_ptr<HostSession> session = HostSession::Open(options, executable, error);
  if (!session) {
    std::fprintf(stderr, "einricht: %s\n", error.c_str());
    return kWrongOptions;
  }
  platform = Platform{&session->console(), &session->dos(), &session->bios(), &session->heap()};
  int exit_code;
  std::string failure;
  try {
    exit_code = RunSetup();
  } catch (const ProcessEnd& end) {
    exit_code = end.exit_code;
  } catch (const std::exception& unexpected) {
    // Not a way the program ends, but the terminal must still be restored and the caller
    // must not see success.
    failure = unexpected.what();
    exit_code = 1;
  }
  exit_code = session->Finish(exit_code);
  platform = Platform{};
  session.reset();  // restores the terminal
  if (!failure.empty()) std::fprintf(stderr, "einricht: %s\n", failure.c_str());
  return exit_code;
}

}  // namespace
}  // namespace einricht

int main(int argc, char** argv) {
  using namespace einricht;
  std::vector<std::string> arguments(argv + 1, argv + argc);
  HostOptionsResult parsed = ParseHostOptions(arguments, std::getenv("TALVEK_DRIVES"));
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "einricht: %s\n\n%s", parsed.error.c_str(), HostUsage().c_str());
    return kWrongOptions;
  }
  const HostOptions& options = parsed.options;
  if (options.help) {
    std::fputs(HostUsage().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("einricht %s\n", EINRICHT_VERSION);
    return 0;
  }
  if (!options.demo_directory.empty()) {
    std::string error;
    if (!CreateDemoWorld(options.demo_directory, error)) {
      std::fprintf(stderr, "einricht: --demo %s: %s\n", options.demo_directory.c_str(),
                   error.c_str());
      return kWrongOptions;
    }
  }
  // A drive mapped to a file that holds no image is told at once, not as a missing diskette.
  if (std::string unreadable = UnreadableImageDrive(options.drives); !unreadable.empty()) {
    std::fprintf(stderr, "einricht: %s\n", unreadable.c_str());
    return kExitFailed;
  }
  if (std::getenv("EINRICHT_TEST_CRASH") != nullptr) ArmTestCrash();
  return RunProgramOnPlatform(options, HostExecutable(argv[0]));
}

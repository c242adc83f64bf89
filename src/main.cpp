// Parses the host options, builds the platform and runs the program on it.
#include <signal.h>
#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "demo/demo_world.h"
#include "installer/entry.h"
#include "launch/answers_file.h"
#include "launch/host_options.h"
#include "launch/host_session.h"
#include "launch/key_script_file.h"
#include "launch/last_resort.h"
#include "launch/messages.h"
#include "launch/printer_listing.h"
#include "platform/ending/ending_registry.h"
#include "platform/ending/process_end.h"
#include "platform/exit_codes.h"
#include "platform/host/engine/dosbox_engine.h"
#include "platform/host/files/drive_table.h"
#include "platform/host/images/image_drive.h"
#include "platform/host/processes/child_process.h"
#include "platform/result.h"
#include "platform/text/printable.h"
#include "services/answers.h"
#include "services/endings.h"
#include "shared/program_state.h"

namespace einricht {
namespace {

std::filesystem::path HostExecutable(const char* argv0) {
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) return self;
  return std::filesystem::absolute(argv0, error);
}

// Test-only: with EINRICHT_TEST_CRASH in the environment, SIGUSR1 makes the program touch a
// page it may not touch, so the terminal tests can provoke a real crash at a moment they choose;
// with EINRICHT_TEST_CRASH=terminate it calls std::terminate, as an internal error would. A
// thread of its own waits for the signal, so that both come as they would, outside a handler.
void ArmTestCrash(const char* how) {
  const bool terminate = std::strcmp(how, "terminate") == 0;
  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (!terminate && page == MAP_FAILED) return;
  sigset_t awaited;
  sigemptyset(&awaited);
  sigaddset(&awaited, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &awaited, nullptr);
  std::thread([awaited, terminate, page] {
    int signal_number = 0;
    while (sigwait(&awaited, &signal_number) != 0) {
    }
    if (terminate) std::terminate();
    *static_cast<volatile int*>(page) = 1;
  }).detach();
}

int WrongOptions(const std::string& error) {
  Report(error);
  std::fprintf(stderr, "%s\n", kHelpPointer);
  return kExitWrongOptions;
}

int RunProgramOnPlatform(const HostOptions& options, std::vector<ScriptKey> keys,
                         AnswerKeys* answers, const std::filesystem::path& executable,
                         std::vector<std::string> warnings) {
  Result<std::unique_ptr<HostSession>> opened =
      HostSession::Open(options, std::move(keys), executable, std::move(warnings));
  if (!opened) return WrongOptions(opened.reason());
  std::unique_ptr<HostSession> session = std::move(*opened);
  if (answers) session->SupplyKeysFrom(answers);
  platform = Platform{&session->console(), &session->dos(), &session->bios(), &session->heap()};
  int exit_code;
  std::string internal_error;
  std::string report;
  try {
    exit_code = RunSetup(static_cast<std::uint16_t>(options.users));
  } catch (const ProcessEnd& end) {
    exit_code = end.exit_code;
    report = end.report;
  } catch (const std::exception& unexpected) {
    internal_error = unexpected.what();
    exit_code = kExitInternalError;
  } catch (...) {
    internal_error = "an exception of unknown type";
    exit_code = kExitInternalError;
  }
  platform = Platform{};
  std::vector<std::string> failures;
  exit_code = session->Finish(exit_code, failures);  // restores the terminal
  const bool ran_out = session->KeyScriptRanOut();
  // What the first screen wiped is said again below the last one.
  const std::vector<std::string> told_again = session->WarningsToTellAgain();
  const std::vector<std::string> reasons = session->Reasons();
  session.reset();
  for (const std::string& warning : told_again) Report(warning);
  if (!internal_error.empty()) ReportInternalError(internal_error);
  for (const std::string& reason : reasons) Report(reason);
  if (!report.empty()) Report(report);
  // A screen that waits for what no key gives says what it lacks: to an answers file that is
  // all there is to say.
  if (ran_out && !options.answers_file.empty() && !ScreenLacks.empty()) {
    Report(ScreenLacks);
  } else if (ran_out) {
    Report((options.answers_file.empty() ? "the key script has no key left at "
                                         : "the answers have no key for ") +
           ScreenReadingKeys + (ScreenLacks.empty() ? "" : "; " + ScreenLacks));
  }
  for (const std::string& failure : failures) Report(failure);
  return exit_code;
}

int Main(const std::vector<std::string>& arguments, const char* argv0) {
  HostOptionsResult parsed = ParseHostOptions(arguments, std::getenv("TALVEK_DRIVES"));
  if (!parsed.error.empty()) return WrongOptions(parsed.error);
  HostOptions& options = parsed.options;
  if (options.help) {
    PrintPlain(HostUsage());
    return kExitFinished;
  }
  if (options.version) {
    std::printf("einricht %s\n", EINRICHT_VERSION);
    return kExitFinished;
  }
  if (options.list_printers) {
    PrintPlain(PrinterListing());
    return kExitFinished;
  }
  // A script that will be refused must be refused before anything is made.
  std::vector<ScriptKey> keys;
  if (!options.keys_file.empty()) {
    Result<std::vector<ScriptKey>> loaded = LoadKeyScript(options.keys_file);
    if (!loaded) return WrongOptions(loaded.reason());
    keys = std::move(*loaded);
  }
  std::optional<AnswerKeys> answers;
  if (!options.answers_file.empty()) {
    Result<AnswersFile> loaded = LoadAnswers(options.answers_file);
    if (!loaded) return WrongOptions(loaded.reason());
    AnswersFile& file = *loaded;
    if (file.users && options.users_given)
      return WrongOptions("--users and the answer users do not go together: give one of them");
    if (file.users) options.users = *file.users;
    answers.emplace(std::move(file.answers));
  }
  // What the DOS engine could not take is told before anything is written.
  if (Result<> fit = DosEngineCanTake(options.drives, options.dos_sandbox); !fit) {
    Report(fit.reason());
    return kExitFailed;
  }
  std::string error;
  if (!options.demo_directory.empty() && !CreateDemoWorld(options.demo_directory, error))
    return WrongOptions("--demo " + Printable(options.demo_directory) + ": " + error);
  // A drive mapped to a file that holds no image is told at once, not as a missing diskette.
  if (Result<> readable = ImageDrivesReadable(options.drives); !readable) {
    Report(readable.reason());
    return kExitFailed;
  }
  // A mistyped directory is told at start, not only as a refused path much later; the run goes
  // on, since a diskette drive may get its diskette later.
  std::vector<std::string> warnings;
  for (char letter : MissingDirectoryDrives(options.drives))
    warnings.push_back(std::string("warning: drive ") + letter + ": " +
                       Printable(options.drives.DirectoryOf(letter)->string()) +
                       " does not exist; the drive is not ready until it does");
  if (const char* how = std::getenv("EINRICHT_TEST_CRASH")) ArmTestCrash(how);
  return RunProgramOnPlatform(options, std::move(keys), answers ? &*answers : nullptr,
                              HostExecutable(argv0), std::move(warnings));
}

}  // namespace
}  // namespace einricht

int main(int argc, char** argv) {
  using namespace einricht;
  MarkInheritedDescriptorsCloseOnExec();
  InstallEndingHandlers();
  InstallLastResort();
  try {
    return Main(std::vector<std::string>(argv + 1, argv + argc), argv[0]);
  } catch (const std::exception& unexpected) {
    return ReportInternalError(unexpected.what());
  } catch (...) {
    return ReportInternalError("an exception of unknown type");
  }
}

// One run of a DOS program through an engine, in a private directory removed afterwards.
#include "platform/host/dos_engine.h"

#include <stdlib.h>

#include <system_error>

#include "platform/host/child_process.h"
#include "platform/host/temporary_files.h"

namespace einricht {
namespace {

// The private directory of one run; it goes with everything the engine left in it, also when
// an ending signal stops us meanwhile.
class PrivateDirectory {
 public:
  PrivateDirectory() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/einricht-dos-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return;
    path_ = pattern;
    RegisterTemporaryFile(path_);
  }
  ~PrivateDirectory() {
    if (path_.empty()) return;
    for (const std::filesystem::path& file : registered_) ForgetTemporaryFile(file);
    ForgetTemporaryFile(path_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  PrivateDirectory(const PrivateDirectory&) = delete;
  PrivateDirectory& operator=(const PrivateDirectory&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // Files the engine will find or leave, for removal at an ending signal.
  void Expect(const std::filesystem::path& file) {
    registered_.push_back(file);
    RegisterTemporaryFile(file);
  }
  void ExpectWhatIsThere() {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(path_, ignored))
      Expect(entry.path());
  }

 private:
  std::filesystem::path path_;
  std::vector<std::filesystem::path> registered_;
};

}  // namespace

DosRunResult RunDosProgram(const DosEngine& engine, const DosWorld& world,
                           const DosCommand& command, int timeout_seconds) {
  DosRunResult result;
  PrivateDirectory private_dir;
  if (private_dir.Path().empty()) {
    result.reason = "no private directory for the engine";
    return result;
  }
  if (!engine.Prepare(world, command, private_dir.Path(), result.reason)) return result;
  const std::filesystem::path log = private_dir.Path() / "engine.log";
  private_dir.Expect(log);
  private_dir.ExpectWhatIsThere();

  ChildOptions options;
  options.input_from_null = true;
  options.output_file = log;
  options.timeout_seconds = timeout_seconds;
  options.search_path = true;
  ChildResult child =
      RunChildProcess(engine.Program(), engine.Arguments(private_dir.Path()), private_dir.Path(),
                      EnvironmentWith(engine.Environment(private_dir.Path())), options);
  private_dir.ExpectWhatIsThere();
  if (child.start_error) {
    result.reason = engine.Program().string() + ": " +
                    std::generic_category().message(child.start_error.number);
    return result;
  }
  if (child.timed_out) {
    result.outcome = DosRunResult::Outcome::kTimedOut;
    return result;
  }
  if (!engine.Collect(private_dir.Path(), result.errorlevel, result.output)) {
    result.reason = engine.Program().string() + " ended (" + std::to_string(child.exit_status) +
                    ") before the program did";
    return result;
  }
  result.outcome = DosRunResult::Outcome::kRan;
  return result;
}

}  // namespace einricht

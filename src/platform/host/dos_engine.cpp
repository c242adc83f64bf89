// One run of a DOS program through an engine, in a private directory removed afterwards.
#include "platform/host/dos_engine.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <system_error>

#include "platform/host/child_process.h"
#include "platform/host/dos_session.h"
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
    const std::string path = name;
    if (path.rfind("/dev/", 0) != 0) return false;
    device_ = path.substr(5);
    return true;
  }
  int Master() const { return master_; }
  const std::string& Device() const { return device_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string device_;  // below /dev
};

}  // namespace

DosRunResult RunDosProgram(const DosEngine& engine, const DosWorld& world,
                           const DosCommand& command, int timeout_seconds, DosChildConsole* console,
                           TextScreen* screen) {
  DosRunResult result;
  PrivateDirectory private_dir;
  if (private_dir.Path().empty()) {
    result.reason = "no private directory for the engine";
    return result;
  }
  AgentChannel channel;
  if (!channel.Open()) {
    result.reason = "no pseudo-terminal for the DOS agent";
    return result;
  }
  if (!engine.Prepare(world, private_dir.Path(), channel.Device(), result.reason)) return result;
  const std::filesystem::path log = private_dir.Path() / "engine.log";
  private_dir.Expect(log);
  private_dir.ExpectWhatIsThere();

  const auto deadline =
      timeout_seconds > 0 ? std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds)
                          : std::chrono::steady_clock::time_point::max();
  DosSession session(channel.Master(), command, console, screen, deadline);
  ChildOptions options;
  options.input_from_null = true;
  options.output_file = log;
  options.search_path = true;
  options.supervise = [&session](pid_t child, int& status) {
    return session.Supervise(child, status);
  };
  ChildResult child =
      RunChildProcess(engine.Program(), engine.Arguments(private_dir.Path()), private_dir.Path(),
                      EnvironmentWith(engine.Environment(private_dir.Path())), options);
  private_dir.ExpectWhatIsThere();
  if (child.start_error) {
    result.reason = engine.Program().string() + ": " +
                    std::generic_category().message(child.start_error.number);
    return result;
  }
  return session.Result(child.exit_status);
}

}  // namespace einricht

// The installer's platform inside one process: host drives, no keys, no terminal.
#include "in_process_world.h"

#include "platform/ending/process_end.h"
#include "platform/headless/key_script.h"
#include "shared/program_state.h"

namespace einricht::bench {

namespace fs = std::filesystem;

// The platform keeps raw pointers into this object, so only one world can be in use at a time: a
// second one would replace the first one's pointers, and either destructor clears them.
InProcessWorld::InProcessWorld(const std::map<char, fs::path>& drives,
                               const std::string& start_directory, bool dos_sandbox,
                               int child_timeout_seconds, const fs::path& name_view) {
  DriveTable table;
  for (const auto& [letter, directory] : drives) table.Map(letter, directory);
  // Made first because the console and the DOS take references to it; declared first too, so it is
  // destroyed last.
  trace_ = std::make_unique<Trace>();
  console_ =
      std::make_unique<HeadlessConsole>(std::vector<ScriptKey>{}, HeadlessOptions{}, *trace_);
  HostDosOptions options;
  options.start_directory = start_directory;
  options.program_path = "A:\\EINRICHT.EXE";
  options.dos_sandbox = dos_sandbox;
  options.child_timeout_seconds = child_timeout_seconds;
  // An empty path, the default argument, leaves the name view off.
  options.dos_name_view = !name_view.empty();
  options.dos_name_view_program = name_view;
  dos_ = std::make_unique<HostDos>(table, options, *trace_, nullptr);
  bios_ = std::make_unique<HostBios>(console_->Screen(), 1, false);
  heap_ = std::make_unique<Heap>();
  ResetProgramState();
  platform = Platform{console_.get(), dos_.get(), bios_.get(), heap_.get()};
}

InProcessWorld::~InProcessWorld() {
  // Runs before the members are destroyed, so the platform never points at freed objects.
  platform = Platform{};
}

bool InProcessWorld::Run(const std::function<void()>& fn, std::string& error) {
  try {
    fn();
    return true;
  } catch (const ProcessEnd& end) {
    // Even exit code 0 counts as failure here; other exceptions pass through to the caller.
    error = "the program ended with exit code " + std::to_string(end.exit_code);
    return false;
  }
}

}  // namespace einricht::bench

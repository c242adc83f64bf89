// Every DOS operation of a whole installation failed once, one run each, over the demo world:
// the program must end with the message and exit code of that ending, leave the diskette and
// everything outside its target as they were, and never put a half-written font in place.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "demo/demo_world.h"
#include "installer/entry.h"
#include "platform/exit_codes.h"
#include "platform/text/cp437.h"
#include "services/io_errors.h"
#include "shared/program_state.h"
#include "support/dos_wrapper.h"
#include "support/test_world.h"
#include "support/world_listing.h"

namespace einricht {
namespace {

namespace fs = std::filesystem;
using testing::ListWorld;
using testing::TestWorld;
using testing::WorldListing;
using testing::WorldOptions;

// Keys left over for a prompt that a fault makes ask once more: any key goes on, Esc also
// leaves the add-printer menu.
constexpr char kSpareKeys[] = " <Esc> <Esc> <Esc>";

struct Runaway {};  // far more operations than a whole run needs: a loop that does not end

// The outermost layer: tells the fault injector below it which drive the operation works on,
// and stops a run that does not end.
class SweepDos : public DosWrapper {
 public:
  SweepDos(Dos& host, int fail_at, int operation_limit)
      : SweepDos(host, std::make_unique<FaultInjectingDos>(host, fail_at, 0), operation_limit) {}

  FaultInjectingDos& fault() { return *fault_; }
  const std::string& FailedSubject() const { return failed_subject_; }
  int FailedCode() const { return failed_code_; }

  int FindFirst(std::string_view pattern, std::uint8_t mask, DirectorySearch& search) override {
    Note(pattern);
    return fault_->FindFirst(pattern, mask, search);
  }
  int FindNext(DirectorySearch& search) override {
    Note(search_subject_);
    return fault_->FindNext(search);
  }
  int OpenFile(std::string_view path, std::uint8_t mode, FileHandle& handle) override {
    Note(path);
    const int code = fault_->OpenFile(path, mode, handle);
    if (code == 0) handles_[handle] = std::string(path);
    return code;
  }
  int CreateFile(std::string_view path, FileHandle& handle, CreateMode mode) override {
    Note(path);
    const int code = fault_->CreateFile(path, handle, mode);
    if (code == 0) handles_[handle] = std::string(path);
    return code;
  }
  int ReadFile(FileHandle handle, void* buffer, std::uint32_t count) override {
    Note(handles_[handle]);
    return fault_->ReadFile(handle, buffer, count);
  }
  int WriteFile(FileHandle handle, const void* buffer, std::uint32_t count) override {
    Note(handles_[handle]);
    return fault_->WriteFile(handle, buffer, count);
  }
  int SeekFile(FileHandle handle, std::int32_t position) override {
    Note(handles_[handle]);
    return fault_->SeekFile(handle, position);
  }
  int FileSize(FileHandle handle, std::int32_t& size) override {
    Note(handles_[handle]);
    return fault_->FileSize(handle, size);
  }
  int CloseFile(FileHandle handle) override {
    Note(handles_[handle]);
    return fault_->CloseFile(handle);
  }
  int DeleteFile(std::string_view path) override {
    Note(path);
    return fault_->DeleteFile(path);
  }
  int MakeDirectory(std::string_view path) override {
    Note(path);
    return fault_->MakeDirectory(path);
  }
  int RemoveDirectory(std::string_view path) override {
    Note(path);
    return fault_->RemoveDirectory(path);
  }
  int ChangeDirectory(std::string_view path) override {
    Note(path);
    return fault_->ChangeDirectory(path);
  }
  int CurrentDirectory(int drive_number, std::string& directory) override {
    Note(drive_number == 0 ? std::string() : std::string(1, char('A' + drive_number - 1)) + ":");
    return fault_->CurrentDirectory(drive_number, directory);
  }
  int RunProgram(std::string_view program, std::string_view tail) override {
    Note(program);
    return fault_->RunProgram(program, tail);
  }

 private:
  SweepDos(Dos& host, std::unique_ptr<FaultInjectingDos> fault, int operation_limit)
      : DosWrapper(*fault), host_(host), fault_(std::move(fault)), limit_(operation_limit) {
    fault_->ChooseCode([this](const std::string& operation) {
      failed_subject_ = subject_;
      failed_code_ = RealisticCode(operation, SubjectDrive());
      return failed_code_;
    });
  }

  void Note(std::string_view subject) {
    if (++calls_ > limit_) throw Runaway{};
    subject_ = std::string(subject);
    if (subject_.find('*') != std::string::npos || subject_.find('?') != std::string::npos)
      search_subject_ = subject_;
  }

  char SubjectDrive() {
    if (subject_.size() >= 2 && subject_[1] == ':') return static_cast<char>(subject_[0] & ~0x20);
    std::string current;
    host_.CurrentDirectory(0, current);  // not counted: the host itself
    return current.empty() ? 'C' : current[0];
  }

  // What such a failure answers on a real machine: the diskette drive not ready, a full disk,
  // access denied, a vanished directory.
  static int RealisticCode(const std::string& operation, char drive) {
    const bool diskette = drive == 'A' || drive == 'B';
    if (operation == "WriteFile") return 101;
    if (operation == "CloseFile") return 160;
    if (operation == "CreateFile" || operation == "DeleteFile" || operation == "MakeDirectory" ||
        operation == "RemoveDirectory" || operation == "RunProgram")
      return 5;
    if (operation == "ChangeDirectory") return 3;
    if (operation == "CurrentDirectory") return 15;
    if (diskette) return 152;
    if (operation == "ReadFile") return 161;
    if (operation == "OpenFile") return 5;
    if (operation == "FindFirst") return 3;
    return 162;  // FindNext, SeekFile, FileSize
  }

  Dos& host_;
  std::unique_ptr<FaultInjectingDos> fault_;
  int limit_;
  int calls_ = 0;
  std::string subject_;
  std::string search_subject_;
  std::string failed_subject_;
  int failed_code_ = 0;
  std::map<FileHandle, std::string> handles_;
};

// One run of the program in a fresh demo world; `prepare` sets up the hard disk.
struct SweepRun {
  std::optional<int> exit_code;  // none: it ran away or crashed (`trouble` says which)
  std::string trouble;
  int operations = 0;
  std::vector<std::string> operation_names;
  std::string failed_operation;
  std::string failed_subject;
  int failed_code = 0;
  std::vector<std::string> screen;  // rows 1 to 25
  WorldListing before, after;
  std::vector<std::string> trace;
};

struct Mode {
  const char* name;
  std::string start_directory;
  std::string program_path;
  std::string keys;
  std::string dialog_keys;    // the keys up to the last one of the dialogs
  std::string target;         // relative host path of the target tree, "C/TALVEK"
  fs::path installed_system;  // a hard disk to start from, copied into C/; empty: none
};

SweepRun RunOnce(const Mode& mode, const std::string& keys, int fail_at, int operation_limit) {
  SweepRun run;
  SweepDos* sweep = nullptr;
  WorldOptions options;
  options.keys = keys;
  options.start_directory = mode.start_directory;
  options.program_path = mode.program_path;
  options.wrap_dos = [&](Dos& host) {
    auto made = std::make_unique<SweepDos>(host, fail_at, operation_limit);
    sweep = made.get();
    return made;
  };
  TestWorld world(options);
  std::string error;
  if (!CreateDemoWorld(world.Root(), error)) ADD_FAILURE() << error;
  if (!mode.installed_system.empty())
    fs::copy(mode.installed_system, world.Drive('C'), fs::copy_options::recursive);
  run.before = ListWorld(world.Root());

  try {
    const std::optional<int> ended = world.Run([&] { run.exit_code = RunSetup(); });
    if (ended) run.exit_code = ended;
  } catch (const Runaway&) {
    run.trouble = "ran away: no end after " + std::to_string(operation_limit) + " operations";
  } catch (const std::exception& unexpected) {
    run.trouble = std::string("crashed: ") + unexpected.what();
  }
  run.operations = sweep->fault().Count();
  run.operation_names = sweep->fault().Operations();
  run.failed_operation = sweep->fault().FailedOperation();
  run.failed_subject = Cp437ToUtf8(sweep->FailedSubject());
  run.failed_code = sweep->FailedCode();
  for (int row = 1; row <= 25; ++row) run.screen.push_back(world.RowText(row));
  run.trace = world.TraceLines();
  world.EndPlatform();  // as the program's end: files written aside are dropped
  run.after = ListWorld(world.Root());
  return run;
}

bool ScreenHas(const SweepRun& run, const std::string& text) {
  for (const std::string& row : run.screen)
    if (row.find(text) != std::string::npos) return true;
  return false;
}

std::string ScreenText(const SweepRun& run) {
  std::string text;
  for (const std::string& row : run.screen) text += "| " + row + "\n";
  return text;
}

// The German line of a result code as the checks show it.
std::string ErrorTextOf(int code) {
  IoStatus = static_cast<std::int16_t>(code);
  const std::string text = Cp437ToUtf8(IoErrorText());
  IoStatus = 0;
  return text;
}

// The messages of the endings after a failure that do not name the result code.
const char* const kStepFailureTexts[] = {
    "Zugriffsfehler auf Ziellaufwerk:",
    "kann nicht angelegt werden!",
    "kann nicht ausgeführt werden!",
    "Die Installation wird abgebrochen!",
    "Die Installation wird deswegen abgebrochen!",
    "kann leider nicht gestartet werden.",
    "ist beschädigt!",
};

// Files a silently ignored failure may leave: an archive program whose deletion failed.
bool LeftArchiveProgram(const std::string& path) {
  static const std::set<std::string> archives = {
      "C/TALVEK/TK.EXE",      "C/TALVEK/TEXTE/TXT.EXE",  "C/TALVEK/TEXTE/HANDBUCH/HANDBUCH.EXE",
      "C/TALVEK/SYS/SYS.EXE", "C/TALVEK/FONTS/PACK.EXE", "C/TALVEK/FONTS/PACK.DAT"};
  return archives.count(path) > 0;
}

// The failures the program does not look at by design: a search that ends early, a child that
// cannot be started, an archive program that cannot be deleted.
bool IgnoredByDesign(const std::string& operation) {
  return operation == "FindFirst" || operation == "FindNext" || operation == "RunProgram" ||
         operation == "DeleteFile" || operation == "RemoveDirectory";
}

struct SweepFigures {
  int swept = 0;
  std::map<std::string, int> endings;  // "exit 1", ...
  std::vector<std::string> incomplete_successes;
  std::vector<std::string> dialog_waits;
};

// Checks one faulted run against the run without a fault; answers "" or what is wrong.
void CheckRun(const Mode& mode, const SweepRun& clean, int dialog_operations, int k,
              const SweepRun& run, SweepFigures& figures) {
  const std::string name = "operation " + std::to_string(k) + " (" + run.failed_operation + " " +
                           run.failed_subject + ", code " + std::to_string(run.failed_code) + ")";
  SCOPED_TRACE(std::string(mode.name) + ", " + name);
  ++figures.swept;
  if (!run.trouble.empty()) {
    ADD_FAILURE() << run.trouble << "\n" << ScreenText(run);
    return;
  }
  ASSERT_TRUE(run.exit_code.has_value());
  const int exit_code = *run.exit_code;
  ++figures.endings["exit " + std::to_string(exit_code)];

  // Whatever the ending: the diskette and everything outside the target are as they were, and
  // no file written aside is left.
  const std::vector<std::string> outside =
      testing::ChangesOutside(run.before, run.after, mode.target);
  const std::vector<std::string> temporary = testing::TemporaryFiles(run.after);
  EXPECT_EQ(outside, std::vector<std::string>{});
  EXPECT_EQ(temporary, std::vector<std::string>{});
  if (!outside.empty() || !temporary.empty()) return;

  const std::string code_text = "Fehler:" + ErrorTextOf(run.failed_code);
  if (exit_code == kExitScriptRanOut) {
    // Only a dialog may legitimately wait for keys the script does not hold: a path it refused
    // because a check of it failed.
    EXPECT_LE(k, dialog_operations) << "waits for a key after the dialogs\n" << ScreenText(run);
    figures.dialog_waits.push_back(name + ": " + run.screen[0]);
  } else if (exit_code == 1) {
    // The status line names the failure: the injected one, or the one it led to (a directory
    // check that failed makes the creation of an existing directory fail next).
    bool named = ScreenHas(run, code_text) || run.screen[23].rfind("Fehler:", 0) == 0;
    for (const char* text : kStepFailureTexts) named = named || ScreenHas(run, text);
    EXPECT_TRUE(named) << "no message for the failure\n" << ScreenText(run);
  } else if (exit_code == 0) {
    EXPECT_EQ(run.screen[0], clean.screen[0]) << ScreenText(run);
    // Finished: the target holds what the clean run left, except what a failure that the
    // program does not look at leaves out.
    std::vector<std::string> missing, different, extra;
    auto in_target = [&](const std::string& path) { return path.rfind(mode.target, 0) == 0; };
    for (const auto& [path, what] : clean.after) {
      if (!in_target(path)) continue;
      auto found = run.after.find(path);
      if (found == run.after.end())
        missing.push_back(path);
      else if (found->second != what)
        different.push_back(path);
    }
    for (const auto& [path, what] : run.after)
      if (in_target(path) && !clean.after.count(path) && !LeftArchiveProgram(path))
        extra.push_back(path);
    if (!IgnoredByDesign(run.failed_operation)) {
      EXPECT_EQ(different, std::vector<std::string>{});
    }
    EXPECT_EQ(extra, std::vector<std::string>{});
    if (!different.empty())
      figures.incomplete_successes.push_back(name + ": " + different.front() + " not updated");
    if (!missing.empty()) {
      EXPECT_TRUE(IgnoredByDesign(run.failed_operation) || k <= dialog_operations)
          << "finished without " << missing.front() << " after a failure it should report";
      figures.incomplete_successes.push_back(name + ": without " + missing.front() +
                                             (missing.size() > 1 ? " and more" : ""));
    }
  } else {
    // The run-time I/O check of a change of directory: its code is the exit code.
    EXPECT_EQ(run.failed_operation, "ChangeDirectory") << "exit " << exit_code;
    EXPECT_EQ(exit_code, run.failed_code);
    // Written where the cursor stands, so it may wrap: its start names the code.
    EXPECT_TRUE(ScreenHas(run, "E/A-Fehler " + std::to_string(exit_code) + " beim"))
        << ScreenText(run);
  }
}

// The runs are shared out over a few tests (operation k goes to shard k mod kShards), so that
// they run side by side.
constexpr int kShards = 4;

SweepFigures Sweep(
    const Mode& mode, int shard,
    const std::function<void(const SweepRun&, const SweepRun&)>& extra_check = nullptr) {
  SweepFigures figures;
  const SweepRun clean = RunOnce(mode, mode.keys + kSpareKeys, 0, 1000000);
  EXPECT_EQ(clean.exit_code, std::optional<int>(0)) << clean.trouble << ScreenText(clean);
  EXPECT_EQ(testing::ChangesOutside(clean.before, clean.after, mode.target),
            std::vector<std::string>{});
  const SweepRun dialogs = RunOnce(mode, mode.dialog_keys, 0, 1000000);
  EXPECT_EQ(dialogs.exit_code, std::optional<int>(kExitScriptRanOut));
  if (::testing::Test::HasFailure()) return figures;

  const int limit = clean.operations * 4 + 1000;
  for (int k = 1; k <= clean.operations; ++k) {
    if (k % kShards != shard) continue;
    SweepRun run = RunOnce(mode, mode.keys + kSpareKeys, k, limit);
    if (run.failed_operation.empty()) {
      ADD_FAILURE() << mode.name << ": operation " << k << " was never reached; the runs differ";
      continue;
    }
    CheckRun(mode, clean, dialogs.operations, k, run, figures);
    if (extra_check) extra_check(clean, run);
  }
  return figures;
}

void Report(const char* mode, int shard, const SweepFigures& figures) {
  std::string endings;
  for (const auto& [ending, count] : figures.endings)
    endings += " " + ending + ": " + std::to_string(count) + ";";
  std::printf("[ sweep    ] %s, shard %d of %d: %d operations failed one at a time;%s\n", mode,
              shard + 1, kShards, figures.swept, endings.c_str());
  for (const std::string& line : figures.dialog_waits)
    std::printf("[ sweep    ]   a dialog asks again: %s\n", line.c_str());
  for (const std::string& line : figures.incomplete_successes)
    std::printf("[ sweep    ]   finished regardless: %s\n", line.c_str());
}

const char kFreshKeys[] = "<Return> <Up> <Return> <Esc> <Return>";  // the DeskJet alone

class FaultSweepTest : public ::testing::TestWithParam<int> {};

TEST_P(FaultSweepTest, FreshInstallationSurvivesEveryFailedOperation) {
  const Mode mode{
      "fresh installation", "A:\\", "A:\\EINRICHT.EXE", kFreshKeys, "<Return> <Up> <Return> <Esc>",
      "C/TALVEK",           {}};
  Report(mode.name, GetParam(), Sweep(mode, GetParam()));
}

// A hard disk holding the DeskJet installation, its fonts in an older version.
fs::path InstalledSystem(const fs::path& where) {
  {
    WorldOptions options;
    options.keys = kFreshKeys;
    options.start_directory = "A:\\";
    TestWorld world(options);
    std::string error;
    if (!CreateDemoWorld(world.Root(), error)) ADD_FAILURE() << error;
    int code = 0;
    const std::optional<int> ended = world.Run([&] { code = RunSetup(); });
    EXPECT_EQ(ended.value_or(code), 0);
    world.EndPlatform();
    fs::copy(world.Drive('C'), where, fs::copy_options::recursive);
  }
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(where / "TALVEK/FONTS"))
    if (entry.is_regular_file())
      std::ofstream(entry.path(), std::ios::trunc) << "alte Schrift " << entry.path().filename();
  return where;
}

TEST_P(FaultSweepTest, AddingPrintersSurvivesEveryFailedOperationAndKeepsWholeFonts) {
  TestWorld holder;  // only for its temporary root
  const fs::path installed = InstalledSystem(holder.Root() / "installed");
  ASSERT_TRUE(fs::exists(installed / "TALVEK/ANLAGE.DAT"));
  const Mode mode{"adding printers",
                  "C:\\TALVEK",
                  "C:\\TALVEK\\EINRICHT.EXE",
                  "<F1> <Return> <Esc> <Space> <Esc>",
                  "<F1> <Return> <Esc>",
                  "C/TALVEK",
                  installed};
  const SweepFigures figures =
      Sweep(mode, GetParam(), [](const SweepRun& clean, const SweepRun& run) {
        for (const auto& [path, old_version] : run.before) {
          if (path.rfind("C/TALVEK/FONTS/", 0) != 0 || old_version.rfind("file", 0) != 0) continue;
          const auto now = run.after.find(path);
          ASSERT_NE(now, run.after.end()) << path << " is gone";
          const auto new_version = clean.after.find(path);
          EXPECT_TRUE(now->second == old_version ||
                      (new_version != clean.after.end() && now->second == new_version->second))
              << path << " is neither its old version nor its new one";
        }
      });
  Report(mode.name, GetParam(), figures);
}

INSTANTIATE_TEST_SUITE_P(Shards, FaultSweepTest, ::testing::Range(0, kShards));

}  // namespace
}  // namespace einricht

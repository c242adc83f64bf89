/*
 * Gives a fuzz run a throwaway machine: drives A and C as directories below one temporary root,
 * with a headless console and host-backed DOS and BIOS behind the global `platform`. The
 * constructor empties both drives and installs the services, Run executes code against them and
 * turns a process end into a value, and the destructor withdraws them. The root and `platform` are
 * shared by the whole process, so only one world may exist at a time. The files stay after a world
 * is gone, so HostTree can still compare them.
 */
#include "fuzz/support/fuzz_world.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/ending/process_end.h"

namespace einricht::fuzz {
namespace {

namespace fs = std::filesystem;

void RemoveRoot() {
  std::error_code ignored;
  fs::remove_all(FuzzWorld::Root(), ignored);
}

}  // namespace

// Aborting, rather than throwing, means no handler in the code under test can swallow the failure,
// and libFuzzer records the input as a crash.
void Violated(const std::string& what) {
  std::fprintf(stderr, "einricht fuzz: %s\n", what.c_str());
  std::abort();
}

// A 0 takes the following byte with it: 0, 72, 13 become the two keys {0, 72} and {13}. A 0 at the
// very end stays a key of one code.
std::vector<ScriptKey> KeysFromBytes(const std::uint8_t* data, std::size_t size) {
  std::vector<ScriptKey> keys;
  for (std::size_t i = 0; i < size; ++i) {
    ScriptKey key;
    key.codes.push_back(data[i]);
    if (data[i] == 0 && i + 1 < size) key.codes.push_back(data[++i]);
    keys.push_back(std::move(key));
  }
  return keys;
}

const fs::path& FuzzWorld::Root() {
  static const fs::path root = [] {
    std::string pattern = (fs::temp_directory_path() / "einricht-fuzz-XXXXXX").string();
    // mkdtemp replaces the X's in place, so `pattern` holds the real directory name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) Violated("cannot make a temporary directory");
    std::atexit(RemoveRoot);
    return fs::path(pattern);
  }();
  return root;
}

FuzzWorld::FuzzWorld(std::vector<ScriptKey> keys, const std::string& start_directory,
                     const std::string& program_path) {
  DriveTable drives;
  for (char letter : {'A', 'C'}) {
    const fs::path drive = Drive(letter);
    std::error_code ignored;
    fs::remove_all(drive, ignored);
    fs::create_directories(drive);
    drives.Map(letter, drive);
  }
  console_ = std::make_unique<HeadlessConsole>(std::move(keys), HeadlessOptions{}, trace_);
  HostDosOptions options;
  options.start_directory = start_directory;
  options.program_path = program_path;
  dos_ = std::make_unique<HostDos>(drives, options, trace_, nullptr);
  // The BIOS is given the console's screen, so the console has to be made first.
  bios_ = std::make_unique<HostBios>(console_->Screen(), 1, false);
  heap_ = std::make_unique<Heap>();
  ResetProgramState();
  platform = Platform{console_.get(), dos_.get(), bios_.get(), heap_.get()};
}

FuzzWorld::~FuzzWorld() {
  // The global pointers are cleared before the objects they point to go, and the BIOS goes before
  // the console whose screen it was given.
  platform = Platform{};
  dos_.reset();
  bios_.reset();
  console_.reset();
}

void FuzzWorld::WriteFile(char drive, const std::string& relative, const std::string& bytes) const {
  const fs::path path = Drive(drive) / relative;
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Returns the exit code when `fn` ends the process, and nullopt when it simply returns. Any other
// exception passes through.
std::optional<int> FuzzWorld::Run(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const ProcessEnd& end) {
    return end.exit_code;
  }
  return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> HostTree(const fs::path& root) {
  std::vector<std::pair<std::string, std::string>> tree;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
       it.increment(error)) {
    const std::string relative = it->path().lexically_relative(root).generic_string();
    // Links are tested first because is_directory follows them and would report a link to a
    // directory as "dir".
    if (it->is_symlink()) {
      tree.emplace_back(relative, "link");
    } else if (it->is_directory()) {
      tree.emplace_back(relative, "dir");
    } else {
      std::ifstream in(it->path(), std::ios::binary);
      tree.emplace_back(relative, std::string(std::istreambuf_iterator<char>(in), {}));
    }
  }
  // Directory iteration has no fixed order; sorting lets two snapshots be compared with ==.
  std::sort(tree.begin(), tree.end());
  return tree;
}

}  // namespace einricht::fuzz

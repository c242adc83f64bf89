// The in-process headless test world.
#include "support/test_world.h"

#include <gtest/gtest.h>

#include <cctype>

#include "platform/ending/process_end.h"
#include "platform/text/cp437.h"
#include "support/host_files.h"

namespace einricht::testing {
TestWorld::TestWorld(WorldOptions options) {
  DriveTable drives;
  // Each directory is made before its letter is mapped, so the drives exist when the DOS layer is
  // built from the table.
  for (char letter : std::string(options.map_b ? "ABC" : "AC")) {
    std::filesystem::create_directories(Root() / std::string(1, letter));
    drives.Map(letter, Root() / std::string(1, letter));
  }

  KeyScriptResult keys = ParseKeyScript(options.keys);
  // A bad script fails the test but does not stop construction, so the world's accessors still
  // have objects behind them.
  if (!keys.error.empty()) ADD_FAILURE() << "malformed key script: " << keys.error;

  // The trace comes first because the console and the DOS layer are both given a reference to it.
  trace_ = std::make_unique<Trace>();
  console_ = std::make_unique<HeadlessConsole>(std::move(keys.keys), HeadlessOptions{}, *trace_);
  HostDosOptions dos_options;
  dos_options.start_directory = options.start_directory;
  dos_options.program_path = options.program_path;
  dos_ = std::make_unique<HostDos>(drives, dos_options, *trace_, nullptr);
  bios_ = std::make_unique<HostBios>(console_->Screen(), options.map_b ? 2 : 1, options.monochrome);
  heap_ = std::make_unique<einricht::Heap>(options.heap_budget);

  ResetProgramState();
  if (options.wrap_dos) wrapper_ = options.wrap_dos(*dos_);
  Dos* installed = wrapper_ ? wrapper_.get() : dos_.get();
  // `platform` gets bare pointers; the world keeps ownership and must outlive the code that uses
  // them.
  platform = Platform{console_.get(), installed, bios_.get(), heap_.get()};
}

// The order matters: the BIOS was built on the console's screen and goes before it. The temporary
// directory, declared first, is destroyed last, after the DOS layer has closed its files.
TestWorld::~TestWorld() {
  EndPlatform();
  bios_.reset();
  console_.reset();
}

// The wrapper was made around the host DOS and so goes first. A second call finds null pointers
// and does nothing, but dos() must not be used after the first.
void TestWorld::EndPlatform() {
  platform = Platform{};
  wrapper_.reset();
  dos_.reset();  // closes what the program left open before its files go
}

std::filesystem::path TestWorld::Drive(char letter) const {
  // The directories have capital names, so 'a' and 'A' lead to the same one.
  return Root() /
         std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(letter))));
}

void TestWorld::WriteFile(char drive, const std::string& relative, const std::string& content) {
  WriteHostFile(Drive(drive) / relative, content);
}

std::optional<std::string> TestWorld::ReadFile(char drive, const std::string& relative) const {
  return ReadHostFile(Drive(drive) / relative);
}

// Exceptions other than ProcessEnd pass through to the test.
std::optional<int> TestWorld::Run(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const ProcessEnd& end) {
    return end.exit_code;
  }
  return std::nullopt;
}

// A glyph outside ASCII takes several bytes in UTF-8, so a byte offset in the result is not a
// column number.
std::string TestWorld::Row(int row) const {
  std::string text;
  for (int column = 1; column <= kScreenColumns; ++column)
    AppendUtf8(text, Cp437Glyph(console_->Screen().At(column, row).character));
  return text;
}

std::string TestWorld::RowText(int row) const {
  std::string text = Row(row);
  // For a blank row the search answers npos, and adding 1 wraps to 0, so the whole text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The attribute holds the foreground in its low four bits and the background above them: 0x1F is
// foreground 15 on background 1.
int TestWorld::Foreground(int column, int row) const {
  return console_->Screen().At(column, row).attribute & 0x0F;
}

int TestWorld::Background(int column, int row) const {
  return console_->Screen().At(column, row).attribute >> 4;
}

const std::vector<std::string>& TestWorld::TraceLines() const {
  return trace_->Lines();
}

}  // namespace einricht::testing

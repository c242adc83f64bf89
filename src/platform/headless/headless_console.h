// headless/: the console driven by a key script, on a virtual clock, with screen dumps.
// The console of headless runs: keys from a key script under the keyboard-buffer rule, waits on
// a virtual clock, screen dumps to the --screen file.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/dos_child_console.h"
#include "platform/headless/key_script.h"
#include "platform/key_supply.h"
#include "platform/model_console.h"
#include "platform/output_file.h"
#include "platform/result.h"
#include "platform/text_screen.h"
#include "platform/trace.h"

namespace einricht {

struct HeadlessOptions {
  std::string screen_file;      // empty: no dumps; "-": standard output
  bool screen_on_wait = false;  // also dump at the start of every wait
  bool real_time = false;       // waits really pass
};

class HeadlessConsole : public ModelConsole, public DosChildConsole {
 public:
  HeadlessConsole(std::vector<ScriptKey> keys, HeadlessOptions options, Trace& trace);
  ~HeadlessConsole() override;

  bool KeyPressed() override;
  bool TakeCancel() override;

  // Where keys come from once the script has none left (the answers of an unattended run);
  // null: nowhere, the script has run out.
  void SupplyKeysFrom(KeySupply* supply) { supply_ = supply; }

  // A DOS program takes the key script's keys under the setup's rule.
  void BeginDosChild(std::string_view program) override;
  void EndDosChild() override;
  void AwaitChild(std::span<const int> fds, int timeout_ms, std::vector<ChildKey>& typed) override;
  KeyAnswer KeysForChild(std::vector<ChildKey>& keys) override;
  [[noreturn]] void EndForLackOfKeys() override;

  // False when the screen file could not be opened for writing; ScreenFileFailure() says why.
  bool ok() const { return open_failure_.empty(); }
  const std::string& ScreenFileFailure() const { return open_failure_; }
  // Writes one dump of the screen to the screen file.
  void DumpScreen();
  // The dump at exit (main calls it): written unless the last dump already shows this screen.
  void DumpScreenAtExit();
  // Closes the screen file; later dumps are kept in memory only. Fails when a dump or the
  // close did not reach the file.
  Result<> CloseScreenFile();
  // The number of dumps written so far.
  int Dumps() const { return dumps_; }
  // The virtual clock in milliseconds.
  long long Now() const { return clock_; }
  // Whether the program asked for a key when the script had none left.
  bool RanOutOfKeys() const { return ran_out_; }

 protected:
  // When the script has no key left: writes the screen and ends the program with 65.
  std::uint8_t AwaitKey() override;
  void Pause(int milliseconds) override;

 private:
  HeadlessOptions options_;
  Trace& trace_;
  std::unique_ptr<OutputFile> screen_file_;
  std::string open_failure_;
  int dumps_ = 0;
  long long clock_ = 0;
  std::deque<ScriptKey> script_;
  KeySupply* supply_ = nullptr;
  std::deque<std::uint8_t> buffer_;  // the keyboard buffer
  bool dump_pending_ = false;        // a <screen> waits for the next key wait
  bool ran_out_ = false;
  std::string last_dump_;  // the body of the last dump
  int page_before_child_ = 0;

  void TakeScreenMarks();
  void TakeAheadKey();
  void DropDosOnlyKeys();
  void TakeSuppliedKeys();
  void TakeSuppliedDosKey();
};

// The screen as the --screen file shows one dump (without the dump's header line).
std::string ScreenText(const TextScreen& screen);

}  // namespace einricht

// The console's part while a DOS program runs with its screen mirrored on display page 1: the
// DOS layer's run waits through the console, which meanwhile reads the keyboard and shows the
// program's screen, and asks it for the keys a headless run gives the program.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace einricht {

// One key as the setup reads it: `code`, or for an extended key 0 and its scan code.
struct ChildKey {
  std::uint8_t code = 0;
  std::uint8_t scan = 0;
  bool operator==(const ChildKey&) const = default;
};

class DosChildConsole {
 public:
  virtual ~DosChildConsole() = default;

  // Page 1 goes on show for the run of `program` (its DOS path); afterwards the page that was on
  // show is drawn again whole.
  virtual void BeginDosChild(std::string_view program) = 0;
  virtual void EndDosChild() = 0;
  // Waits until one of `fds` can be read or `timeout_ms` passed, meanwhile showing the screen
  // model as it changes; keys typed meanwhile are appended to `typed`.
  virtual void AwaitChild(std::span<const int> fds, int timeout_ms,
                          std::vector<ChildKey>& typed) = 0;

  enum class KeyAnswer {
    kTyped,     // the keys are those typed: the console gives none on request
    kKeys,      // `keys` holds the next key (and the keys typed ahead after it)
    kNoneLeft,  // the key script has no key left
  };
  // The program waits for a key and its buffer is empty.
  virtual KeyAnswer KeysForChild(std::vector<ChildKey>& keys) = 0;
  // Ends the program as a key read does when the key script has no key left.
  [[noreturn]] virtual void EndForLackOfKeys() = 0;
};

}  // namespace einricht

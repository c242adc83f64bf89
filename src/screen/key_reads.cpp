// Ctrl-C as the way out, in one place for every screen that reads keys through it.
#include "screen/key_reads.h"

#include "platform/keys.h"
#include "services/endings.h"
#include "shared/program_state.h"

namespace einricht {

std::uint8_t ReadKeyOrCancel() {
  const std::uint8_t key = platform.console->ReadKey();
  if (key == kCtrlC) AbortByUser();
  return key;
}

KeyStroke ReadKeyStroke() {
  const std::uint8_t key = ReadKeyOrCancel();
  if (key != kExtendedKey) return {false, key};
  return {true, platform.console->ReadKey()};
}

}  // namespace einricht

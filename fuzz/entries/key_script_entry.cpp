// The key-script parser over any text.
#include <string_view>

#include "fuzz/entries/fuzz_entries.h"
#include "fuzz/support/fuzz_world.h"
#include "platform/headless/key_script.h"

namespace einricht::fuzz {

int FuzzKeyScript(const std::uint8_t* data, std::size_t size) {
  const std::string_view script(reinterpret_cast<const char*>(data), size);
  const KeyScriptResult parsed = ParseKeyScript(script);
  if (!parsed.error.empty()) return 0;
  for (const ScriptKey& key : parsed.keys) {
    if (key.kind == ScriptKey::Kind::kScreen) {
      Require(key.codes.empty(), "a screen mark carries key codes");
      continue;
    }
    // One byte, or 0 and a scan code: what the program reads for one key.
    Require(key.codes.size() == 1 || (key.codes.size() == 2 && key.codes[0] == 0),
            "a key of " + std::to_string(key.codes.size()) + " codes");
  }
  return 0;
}

}  // namespace einricht::fuzz

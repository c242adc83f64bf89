// The key script of headless runs: typed text, named keys, raw bytes, <ahead>, <screen> and
// comments, parsed into the key codes the program reads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace einricht {

struct ScriptKey {
  enum class Kind { kKey, kScreen };
  Kind kind = Kind::kKey;
  // The codes the program reads for this key: one byte, or 0 and the scan code.
  std::vector<std::uint8_t> codes;
  // Put into the keyboard buffer as soon as the key before it has been read.
  bool ahead = false;
};

struct KeyScriptResult {
  std::vector<ScriptKey> keys;
  std::string error;  // empty when the script is well formed; else names the line and token
};

KeyScriptResult ParseKeyScript(std::string_view script);

}  // namespace einricht

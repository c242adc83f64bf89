// The key script of headless runs: typed text, named keys, raw bytes, <ahead>, <screen> and
// comments, parsed into the key codes the program reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace einricht {

// The codes the program reads for one key: one byte, or 0 and the scan code. Kept in place,
// since a script may hold millions of keys.
class KeyCodes {
 public:
  KeyCodes() = default;
  KeyCodes(std::initializer_list<std::uint8_t> codes) {
    for (std::uint8_t code : codes) push_back(code);
  }
  // A key has two codes at most; a third is not kept.
  void push_back(std::uint8_t code) {
    if (count_ < sizeof bytes_) bytes_[count_++] = code;
  }
  bool empty() const { return count_ == 0; }
  const std::uint8_t* begin() const { return bytes_; }
  const std::uint8_t* end() const { return bytes_ + count_; }
  std::size_t size() const { return count_; }
  std::uint8_t operator[](std::size_t i) const { return bytes_[i]; }

 private:
  std::uint8_t bytes_[2] = {};
  std::uint8_t count_ = 0;
};

struct ScriptKey {
  enum class Kind : std::uint8_t { kKey, kScreen };
  Kind kind = Kind::kKey;
  KeyCodes codes;
  // Put into the keyboard buffer as soon as the key before it has been read.
  bool ahead = false;
};

struct KeyScriptResult {
  std::vector<ScriptKey> keys;
  std::string error;  // empty when the script is well formed; else names the line and token
};

KeyScriptResult ParseKeyScript(std::string_view script);

}  // namespace einricht

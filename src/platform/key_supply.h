// Keys that come while the program runs instead of from a key script written beforehand: the
// answers of an unattended run type theirs when the program waits for a key.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace einricht {

class KeySupply {
 public:
  virtual ~KeySupply() = default;
  // Asked when the program waits for a key and the key script has none left: the codes of the
  // keys to type now, as the program reads them (an extended key as 0 and its scan code), which
  // then enter the keyboard buffer as a key script's keys do. None: the script has run out. It
  // may end the program itself.
  virtual std::vector<std::uint8_t> MoreKeys() = 0;
  // Asked when a DOS program waits for a key and the key script has none left: the codes of the
  // one key typed into it now. None: there is none left, and NoDosKeyLeft() says so.
  virtual std::vector<std::uint8_t> NextDosKey() = 0;
  virtual std::string NoDosKeyLeft() const = 0;
};

}  // namespace einricht

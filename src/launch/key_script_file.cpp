// Reading the key script file: never more than the limit, whatever the file is.
#include "launch/key_script_file.h"

#include "launch/input_file.h"

namespace einricht {

bool LoadKeyScript(const std::string& file, std::vector<ScriptKey>& keys, std::string& error) {
  const std::string name = InputFileName(file);
  std::string text;
  if (std::string failure = ReadInputFile(file, kKeyScriptLimitMib, text); !failure.empty()) {
    error = "key script " + name + ": " + failure;
    return false;
  }
  KeyScriptResult parsed = ParseKeyScript(text);
  if (!parsed.error.empty()) {
    error = "key script " + name + ", " + parsed.error;
    return false;
  }
  keys = std::move(parsed.keys);
  return true;
}

}  // namespace einricht

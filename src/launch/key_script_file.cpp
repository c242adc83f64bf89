// Reading the key script file: never more than the limit, whatever the file is.
#include "launch/key_script_file.h"

#include "launch/input_file.h"

namespace einricht {

Result<std::vector<ScriptKey>> LoadKeyScript(const std::string& file) {
  const std::string name = InputFileName(file);
  const Result<std::string> text = ReadInputFile(file, kKeyScriptLimitMib);
  if (!text) return Failed("key script " + name + ": " + text.reason());
  KeyScriptResult parsed = ParseKeyScript(*text);
  if (!parsed.error.empty()) return Failed("key script " + name + ", " + parsed.error);
  return std::move(parsed.keys);
}

}  // namespace einricht

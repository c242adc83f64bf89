// The key script of --keys, read with a bound and parsed before anything else is done.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/headless/key_script.h"
#include "platform/result.h"

namespace einricht {

// More than any keyboard session needs, and little enough to hold in memory.
constexpr std::size_t kKeyScriptLimitMib = 16;
constexpr std::size_t kKeyScriptLimit = kKeyScriptLimitMib * 1024 * 1024;

// Reads the key script FILE ("-": standard input) and parses it. Fails with a one-line reason
// naming the file when it is a directory, cannot be read, holds more than kKeyScriptLimit
// bytes (a device or pipe is read no further than that) or is malformed.
Result<std::vector<ScriptKey>> LoadKeyScript(const std::string& file);

}  // namespace einricht

// The sign of life of a DOS program that shows nothing.
#include "platform/terminal/sign_of_life.h"

#include "platform/text/cp437.h"
#include "platform/text_screen.h"

namespace einricht {

std::string SignOfLife(std::string_view program, int seconds) {
  // The name starts after the last backslash or colon, so C:\TOOLS\X.EXE and C:X.EXE both give
  // X.EXE.
  const std::size_t name = program.find_last_of("\\:");
  const std::string minutes = std::to_string(seconds / 60) + ":" + (seconds % 60 < 10 ? "0" : "") +
                              std::to_string(seconds % 60);
  std::string line =
      " " + std::string(program.substr(name == std::string_view::npos ? 0 : name + 1)) +
      Utf8ToCp437(" läuft seit " + minutes + " Min. und zeigt nichts Neues. Abbruch mit Strg+C.");
  // Cut only after the conversion: in code page 437 each byte is one character, so no umlaut is
  // split.
  if (line.size() > kScreenColumns) line.resize(kScreenColumns);
  return line;
}

}  // namespace einricht

// The too-small message, wrapped to the width of the window it is shown in.
#include "platform/terminal/too_small_message.h"

#include <algorithm>

#include "platform/terminal/german_letters.h"
#include "platform/text/cp437.h"

namespace einricht {
namespace {

// Code page 437's no-break space: it shows as a blank, and the wrapping never breaks there.
constexpr char kNoBreak = '\xFF';

std::string Size(int columns, int rows) {
  return std::to_string(columns) + kNoBreak + 'x' + kNoBreak + std::to_string(rows);
}

}  // namespace

std::vector<std::string> TooSmallMessage(int columns, int rows, bool spelled_out) {
  std::string text = Text("Das Fenster ist zu klein: nötig sind ") + Size(80, 25) +
                     Text(" Zeichen, es hat ") + Size(columns, rows) + ".";
  if (spelled_out) text = SpellOutGermanLetters(text);
  const std::size_t width = static_cast<std::size_t>(std::max(columns, 1));
  std::vector<std::string> lines;
  std::string line;
  std::size_t start = 0;
  while (start < text.size() && lines.size() < static_cast<std::size_t>(std::max(rows, 1))) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    // A word wider than the window is cut into pieces of its width.
    while (word.size() > width) {
      if (!line.empty()) {
        lines.push_back(line);
        line.clear();
      }
      lines.push_back(word.substr(0, width));
      word.erase(0, width);
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  if (!line.empty()) lines.push_back(line);
  lines.resize(std::min(lines.size(), static_cast<std::size_t>(std::max(rows, 1))));
  return lines;
}

}  // namespace einricht

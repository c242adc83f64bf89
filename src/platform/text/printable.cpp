// Escaping and cutting outside text for messages.
#include "platform/text/printable.h"

#include <vector>

#include "platform/text/cp437.h"

namespace einricht {
namespace {

// The text as printable pieces: one character, or the escape standing for one byte; `kept`
// controls stay as they are.
std::vector<std::string> Pieces(std::string_view text, std::string_view kept = {}) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::vector<std::string> pieces;
  while (!text.empty()) {
    std::size_t length = Utf8CharacterLength(text);
    unsigned char first = static_cast<unsigned char>(text[0]);
    bool control = length == 0 || first < 0x20 || first == 0x7F ||
                   (length == 2 && first == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0);
    if (!control || (length == 1 && kept.find(text[0]) != std::string_view::npos)) {
      pieces.emplace_back(text.substr(0, length));
      text.remove_prefix(length);
      continue;
    }
    // A C1 control is shown by its code point, which is what a terminal would have acted on.
    unsigned code = length == 2 ? static_cast<unsigned char>(text[1]) : first;
    pieces.push_back({'\\', 'x', kHex[code >> 4], kHex[code & 0xF]});
    text.remove_prefix(length == 0 ? 1 : length);
  }
  return pieces;
}

std::string Joined(const std::vector<std::string>& pieces, std::size_t begin, std::size_t end) {
  std::string out;
  for (std::size_t i = begin; i < end; ++i) out += pieces[i];
  return out;
}

}  // namespace

std::string EscapeControls(std::string_view text) {
  std::vector<std::string> pieces = Pieces(text);
  return Joined(pieces, 0, pieces.size());
}

std::string EscapeControlsKeepingLines(std::string_view text) {
  std::vector<std::string> pieces = Pieces(text, "\n\r\t");
  return Joined(pieces, 0, pieces.size());
}

std::string Printable(std::string_view text, std::size_t limit) {
  // Beyond the limit only the kept ends matter; a huge token is not split whole.
  constexpr std::size_t kEllipsis = 3;
  if (limit <= kEllipsis) limit = kEllipsis + 2;
  const std::size_t tail = (limit - kEllipsis) / 3;
  const std::size_t head = limit - kEllipsis - tail;
  const std::size_t window = 4 * (limit + 1);
  if (text.size() > 2 * window) {
    std::vector<std::string> front = Pieces(text.substr(0, window));
    std::string_view back_text = text.substr(text.size() - window);
    // Start the end part at a character boundary.
    while (!back_text.empty() && (static_cast<unsigned char>(back_text[0]) & 0xC0) == 0x80)
      back_text.remove_prefix(1);
    std::vector<std::string> back = Pieces(back_text);
    return Joined(front, 0, head) + "..." + Joined(back, back.size() - tail, back.size());
  }
  std::vector<std::string> pieces = Pieces(text);
  if (pieces.size() <= limit) return Joined(pieces, 0, pieces.size());
  return Joined(pieces, 0, head) + "..." + Joined(pieces, pieces.size() - tail, pieces.size());
}

}  // namespace einricht

// Code page 437 against Unicode: the upper half both ways, and the texts the program shows.
#include "platform/text/cp437.h"

#include <gtest/gtest.h>

namespace einricht {
namespace {

// The string functions and the single-character functions are checked side by side, so neither
// pair can drift from the other.
TEST(Cp437Test, EveryByteOfTheUpperHalfRoundTrips) {
  // An int counter, since an 8-bit one would wrap at 0xFF and never reach 0x100.
  for (int byte = 0x80; byte < 0x100; ++byte) {
    std::string cp437(1, static_cast<char>(byte));
    EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(cp437)), cp437) << "byte " << byte;
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<std::uint8_t>(byte))), byte)
        << "byte " << byte;
  }
}

TEST(Cp437Test, TextsOfTheProgram) {
  struct Case {
    const char* utf8;
    const char* cp437;
  };
  const Case kCases[] = {
      {"Größe",
       "Gr\x94\xe1"
       "e"},
      {"Ä Ö Ü ä ö ü ß", "\x8e \x99 \x9a \x84 \x94 \x81 \xe1"},
      {"╔═╗║╚╝", "\xc9\xcd\xbb\xba\xc8\xbc"},
      {"┌─┐│└┘", "\xda\xc4\xbf\xb3\xc0\xd9"},
      {"░▒▓█", "\xb0\xb1\xb2\xdb"},
      {"C:\\TALVEK\\", "C:\\TALVEK\\"},
      {"€", "?"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(Text(c.utf8), c.cp437) << c.utf8;
    // The euro sign has no place in the page and becomes "?", which cannot be turned back, so that
    // case is tested one way only.
    if (std::string(c.cp437) != "?") {
      EXPECT_EQ(Cp437ToUtf8(c.cp437), c.utf8) << c.utf8;
    }
  }
}

}  // namespace
}  // namespace einricht

// Terminal input to DOS key codes: every key in the forms the common terminals send it (xterm,
// tmux, the linux console, rxvt), with its modifiers as the BIOS tells them, and what is dropped.
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace einricht {
namespace {

using Status = DecodedKey::Status;
using Codes = std::vector<std::uint8_t>;

// One row of the table: bytes as a terminal sends them, and what DecodeKey must make of them. The
// rows fill the fields by position, so a new field belongs at the end and needs a default, as
// high_bytes has.
struct Case {
  const char* name;
  // Built from a plain literal, a string ends at the first zero byte, so the nul row gives its
  // length instead. A hex escape takes in every hex digit after it, which is why rows such as \xc3
  // before an a are split into two literals.
  std::string input;
  // True means no more bytes will come, so a beginning that could still grow has to be settled. A
  // lone Esc waits while this is false and becomes key 27 once it is true; half an umlaut or an
  // unfinished sequence is dropped instead.
  bool final;
  // kComplete stands for a key with its codes, kPartial for a beginning that needs more bytes, and
  // kUnknown for bytes to be dropped without a key.
  Status status;
  std::size_t length;  // bytes used or dropped; 0 for partial
  // A key with a character is one byte, in code page 437 for letters beyond ASCII: ä is 132. A key
  // without one is a 0 followed by its BIOS code: F1 is 0, 59, with shift 0, 84, with control 0,
  // 94 and with alt 0, 104. Partial and unknown input has no codes.
  Codes codes;
  // Says how a high byte that is not valid UTF-8 is read. With kLatin1 a lone \xe4 is ä, but
  // \xc3\xa4 is still one ä of two bytes, so UTF-8 takes precedence.
  HighBytes high_bytes = HighBytes::kUtf8Only;
};

// In key sequences the number after the first semicolon is 1 plus the modifier bits: shift 1, alt
// 2, control 4, meta 8. So 5 is control, and 7 is alt with control (1 + 2 + 4), where alt wins and
// up gives 152, not 141. Shift has no code of its own on cursor keys, so shift right stays 77. A
// byte that breaks off a sequence is left in the input: Esc [ 1 before a return has length 3. The
// run of 40 digits is given up although more could follow, so waiting has a limit.
const Case kCases[] = {
    // Plain keys.
    {"letter", "a", false, Status::kComplete, 1, {'a'}},
    {"blank", " ", false, Status::kComplete, 1, {' '}},
    {"backslash", "\\", false, Status::kComplete, 1, {'\\'}},
    {"return", "\r", false, Status::kComplete, 1, {13}},
    {"line feed is return", "\n", false, Status::kComplete, 1, {13}},
    {"delete byte is backspace", "\x7f", false, Status::kComplete, 1, {8}},
    {"ctrl-h is backspace", "\b", false, Status::kComplete, 1, {8}},
    {"tab", "\t", false, Status::kComplete, 1, {9}},
    {"ctrl-a", "\x01", false, Status::kComplete, 1, {1}},
    {"ctrl-c", "\x03", false, Status::kComplete, 1, {3}},
    {"ctrl-x", "\x18", false, Status::kComplete, 1, {24}},
    {"ctrl-z", "\x1a", false, Status::kComplete, 1, {26}},
    {"only the first key of a run", "ab", false, Status::kComplete, 1, {'a'}},
    // Umlauts and other letters of the code page, typed as UTF-8.
    {"a umlaut", "\xc3\xa4", false, Status::kComplete, 2, {132}},
    {"capital o umlaut", "\xc3\x96", false, Status::kComplete, 2, {153}},
    {"u umlaut", "\xc3\xbc", false, Status::kComplete, 2, {129}},
    {"sharp s", "\xc3\x9f", false, Status::kComplete, 2, {225}},
    {"pound sign", "\xc2\xa3", false, Status::kComplete, 2, {156}},
    {"half of an umlaut waits", "\xc3", false, Status::kPartial, 0, {}},
    {"half of an umlaut at the end is dropped", "\xc3", true, Status::kUnknown, 1, {}},
    {"euro sign is not in the page", "\xe2\x82\xac", false, Status::kUnknown, 3, {}},
    {"smiley is no key", "\xe2\x98\xba", false, Status::kUnknown, 3, {}},
    {"stray continuation byte", "\xa4", false, Status::kUnknown, 1, {}},
    {"overlong slash", "\xc0\xaf", false, Status::kUnknown, 1, {}},
    {"lead byte before ascii",
     "\xc3"
     "a",
     false,
     Status::kUnknown,
     1,
     {}},
    {"latin-1 umlaut", "\xe4", true, Status::kComplete, 1, {132}, HighBytes::kLatin1},
    {"latin-1 umlaut before a letter",
     "\xe4x",
     false,
     Status::kComplete,
     1,
     {132},
     HighBytes::kLatin1},
    {"utf-8 still read in a latin-1 locale",
     "\xc3\xa4",
     false,
     Status::kComplete,
     2,
     {132},
     HighBytes::kLatin1},
    // Esc alone, and Esc followed by other keys.
    {"lone esc waits", "\x1b", false, Status::kPartial, 0, {}},
    {"lone esc once nothing follows", "\x1b", true, Status::kComplete, 1, {27}},
    {"esc esc", "\x1b\x1b", false, Status::kComplete, 1, {27}},
    {"esc before return", "\x1b\r", false, Status::kComplete, 1, {27}},
    {"esc and a letter is alt and the letter", "\x1bx", false, Status::kComplete, 2, {0, 0x2D}},
    {"alt and a capital letter", "\x1bX", false, Status::kComplete, 2, {0, 0x2D}},
    {"alt and a digit",
     "\x1b"
     "1",
     false,
     Status::kComplete,
     2,
     {0, 120}},
    {"alt and zero",
     "\x1b"
     "0",
     false,
     Status::kComplete,
     2,
     {0, 129}},
    {"esc typed ahead of a space", "\x1b ", false, Status::kComplete, 1, {27}},
    {"unfinished csi waits", "\x1b[", false, Status::kPartial, 0, {}},
    {"unfinished csi with parameters waits", "\x1b[1;5", false, Status::kPartial, 0, {}},
    {"unfinished csi at the end is dropped", "\x1b[1;5", true, Status::kUnknown, 5, {}},
    {"esc and o alone is alt and o", "\x1bO", true, Status::kComplete, 2, {0, 0x18}},
    // Cursor keys: CSI and SS3 forms, with the modifiers the BIOS gives a code of their own.
    {"up", "\x1b[A", false, Status::kComplete, 3, {0, 72}},
    {"down", "\x1b[B", false, Status::kComplete, 3, {0, 80}},
    {"right", "\x1b[C", false, Status::kComplete, 3, {0, 77}},
    {"left", "\x1b[D", false, Status::kComplete, 3, {0, 75}},
    {"up in application mode", "\x1bOA", false, Status::kComplete, 3, {0, 72}},
    {"left in application mode", "\x1bOD", false, Status::kComplete, 3, {0, 75}},
    {"control up", "\x1b[1;5A", false, Status::kComplete, 6, {0, 141}},
    {"control down", "\x1b[1;5B", false, Status::kComplete, 6, {0, 145}},
    {"control left", "\x1b[1;5D", false, Status::kComplete, 6, {0, 115}},
    {"control right", "\x1b[1;5C", false, Status::kComplete, 6, {0, 116}},
    {"control home", "\x1b[1;5H", false, Status::kComplete, 6, {0, 119}},
    {"control end", "\x1b[1;5F", false, Status::kComplete, 6, {0, 117}},
    {"alt up", "\x1b[1;3A", false, Status::kComplete, 6, {0, 152}},
    {"alt left", "\x1b[1;3D", false, Status::kComplete, 6, {0, 155}},
    {"meta is alt", "\x1b[1;9A", false, Status::kComplete, 6, {0, 152}},
    {"alt before control", "\x1b[1;7A", false, Status::kComplete, 6, {0, 152}},
    {"shift right is right", "\x1b[1;2C", false, Status::kComplete, 6, {0, 77}},
    {"rxvt shift down", "\x1b[b", false, Status::kComplete, 3, {0, 80}},
    {"rxvt control left", "\x1bOd", false, Status::kComplete, 3, {0, 115}},
    {"home", "\x1b[H", false, Status::kComplete, 3, {0, 71}},
    {"end", "\x1b[F", false, Status::kComplete, 3, {0, 79}},
    {"home in application mode", "\x1bOH", false, Status::kComplete, 3, {0, 71}},
    {"end in application mode", "\x1bOF", false, Status::kComplete, 3, {0, 79}},
    {"vt220 home", "\x1b[1~", false, Status::kComplete, 4, {0, 71}},
    {"vt220 end", "\x1b[4~", false, Status::kComplete, 4, {0, 79}},
    {"rxvt home", "\x1b[7~", false, Status::kComplete, 4, {0, 71}},
    {"rxvt end", "\x1b[8~", false, Status::kComplete, 4, {0, 79}},
    {"insert", "\x1b[2~", false, Status::kComplete, 4, {0, 82}},
    {"delete", "\x1b[3~", false, Status::kComplete, 4, {0, 83}},
    {"shift delete", "\x1b[3;2~", false, Status::kComplete, 6, {0, 83}},
    {"control delete", "\x1b[3;5~", false, Status::kComplete, 6, {0, 147}},
    {"control insert", "\x1b[2;5~", false, Status::kComplete, 6, {0, 146}},
    {"alt delete", "\x1b[3;3~", false, Status::kComplete, 6, {0, 163}},
    {"rxvt shift delete", "\x1b[3$", false, Status::kComplete, 4, {0, 83}},
    {"rxvt control delete", "\x1b[3^", false, Status::kComplete, 4, {0, 147}},
    {"page up", "\x1b[5~", false, Status::kComplete, 4, {0, 73}},
    {"page down", "\x1b[6~", false, Status::kComplete, 4, {0, 81}},
    {"control page up", "\x1b[5;5~", false, Status::kComplete, 6, {0, 132}},
    {"control page down", "\x1b[6;5~", false, Status::kComplete, 6, {0, 118}},
    // Function keys of xterm, the linux console and rxvt.
    {"f1 in ss3 form", "\x1bOP", false, Status::kComplete, 3, {0, 59}},
    {"f4 in ss3 form", "\x1bOS", false, Status::kComplete, 3, {0, 62}},
    {"shift f1", "\x1b[1;2P", false, Status::kComplete, 6, {0, 84}},
    {"control f1", "\x1b[1;5P", false, Status::kComplete, 6, {0, 94}},
    {"alt f1", "\x1b[1;3P", false, Status::kComplete, 6, {0, 104}},
    {"old xterm control f1", "\x1bO5P", false, Status::kComplete, 4, {0, 94}},
    {"rxvt f1", "\x1b[11~", false, Status::kComplete, 5, {0, 59}},
    {"rxvt f4", "\x1b[14~", false, Status::kComplete, 5, {0, 62}},
    {"f5", "\x1b[15~", false, Status::kComplete, 5, {0, 63}},
    {"f6", "\x1b[17~", false, Status::kComplete, 5, {0, 64}},
    {"f9", "\x1b[20~", false, Status::kComplete, 5, {0, 67}},
    {"f10", "\x1b[21~", false, Status::kComplete, 5, {0, 68}},
    {"shift f5", "\x1b[15;2~", false, Status::kComplete, 7, {0, 88}},
    {"control f10", "\x1b[21;5~", false, Status::kComplete, 7, {0, 103}},
    {"alt f10", "\x1b[21;3~", false, Status::kComplete, 7, {0, 113}},
    {"f11", "\x1b[23~", false, Status::kComplete, 5, {0, 133}},
    {"f12", "\x1b[24~", false, Status::kComplete, 5, {0, 134}},
    {"shift f11", "\x1b[23;2~", false, Status::kComplete, 7, {0, 135}},
    {"shift f12", "\x1b[24;2~", false, Status::kComplete, 7, {0, 136}},
    {"control f12", "\x1b[24;5~", false, Status::kComplete, 7, {0, 138}},
    {"alt f12", "\x1b[24;3~", false, Status::kComplete, 7, {0, 140}},
    {"linux console shift f1", "\x1b[25~", false, Status::kComplete, 5, {0, 84}},
    {"linux console shift f8", "\x1b[34~", false, Status::kComplete, 5, {0, 91}},
    {"linux console f1", "\x1b[[A", false, Status::kComplete, 4, {0, 59}},
    {"linux console f5", "\x1b[[E", false, Status::kComplete, 4, {0, 63}},
    {"linux console f-key waits", "\x1b[[", false, Status::kPartial, 0, {}},
    {"keypad enter", "\x1bOM", false, Status::kComplete, 3, {13}},
    {"shift tab", "\x1b[Z", false, Status::kComplete, 3, {0, 15}},
    // xterm's modifyOtherKeys and the CSI u form (tmux's extended keys): the BIOS's key where it
    // has one, else the plain key.
    {"other keys: alt x", "\x1b[27;3;120~", false, Status::kComplete, 11, {0, 0x2D}},
    {"other keys: shift tab", "\x1b[27;2;9~", false, Status::kComplete, 9, {0, 15}},
    {"other keys: control c", "\x1b[27;5;99~", false, Status::kComplete, 10, {3}},
    {"other keys: control tab", "\x1b[27;5;9~", false, Status::kComplete, 9, {9}},
    {"other keys: shift return", "\x1b[27;2;13~", false, Status::kComplete, 10, {13}},
    {"csi u: shift tab", "\x1b[9;2u", false, Status::kComplete, 6, {0, 15}},
    {"csi u: alt x", "\x1b[120;3u", false, Status::kComplete, 8, {0, 0x2D}},
    {"csi u: control shift a", "\x1b[65;6u", false, Status::kComplete, 7, {1}},
    {"csi u: control 1 is 1", "\x1b[49;5u", false, Status::kComplete, 7, {'1'}},
    {"csi u: alt a umlaut is a umlaut", "\x1b[228;3u", false, Status::kComplete, 8, {132}},
    {"csi u: a plain letter", "\x1b[97u", false, Status::kComplete, 5, {'a'}},
    // What the program does not read.
    {"cursor up by two is no key", "\x1b[2A", false, Status::kUnknown, 4, {}},
    {"focus report", "\x1b[I", false, Status::kUnknown, 3, {}},
    {"mouse report", "\x1b[<0;10;5M", false, Status::kUnknown, 10, {}},
    {"bracketed paste start", "\x1b[200~", false, Status::kUnknown, 6, {}},
    {"keypad five", "\x1bOE", false, Status::kUnknown, 3, {}},
    {"sequence broken off by a control byte", "\x1b[1\r", false, Status::kUnknown, 3, {}},
    {"nul", std::string(1, '\0'), false, Status::kUnknown, 1, {}},
    {"ctrl-backslash", "\x1c", false, Status::kUnknown, 1, {}},
    {"garbage that never ends", "\x1b[" + std::string(40, '1'), false, Status::kUnknown, 42, {}},
};

// Runs each row through one DecodeKey call. The checks are EXPECT with the row's name, so a wrong
// row is reported and the rest still run.
TEST(KeyDecoderTest, DecodesEachFormOfEachKey) {
  for (const Case& c : kCases) {
    DecodedKey key = DecodeKey(c.input, c.final, c.high_bytes);
    EXPECT_EQ(key.status, c.status) << c.name;
    // The length of a partial result goes unchecked, so code that takes bytes away must not rely
    // on it; DecodeAll asks again before it erases.
    if (c.status != Status::kPartial) {
      EXPECT_EQ(key.length, c.length) << c.name;
    }
    // Checked for partial and unknown rows too: they must bring no codes along, as DecodeAll
    // appends codes without looking at the status.
    EXPECT_EQ(key.codes, c.codes) << c.name;
  }
}

// Decodes a whole burst as the console does, the way a fast typist or a paste delivers it.
Codes DecodeAll(std::string input) {
  Codes codes;
  // Ends only because each round takes at least one byte away; a length of 0 here would loop
  // forever.
  while (!input.empty()) {
    DecodedKey key = DecodeKey(input, false);
    // The burst is all there is, so a partial beginning is the end of the input: the second call,
    // with final set, turns a last lone Esc into 27 or drops a torn sequence, and gives the length
    // to erase.
    if (key.status == Status::kPartial) key = DecodeKey(input, true);
    codes.insert(codes.end(), key.codes.begin(), key.codes.end());
    input.erase(0, key.length);
  }
  return codes;
}

// Checks what the table cannot: that each length ends exactly where the next key begins. One byte
// too many or too few would swallow or garble the neighbour.
TEST(KeyDecoderTest, ABurstDecodesAsItsKeysInOrder) {
  // Taken apart, after the four plain characters: \xc3\xa4 is ä (132), Esc [ D is left (0, 75),
  // Esc [ 3 ~ is delete (0, 83), \x7f is backspace (8) and the return is 13.
  EXPECT_EQ(DecodeAll("C:\\T\xc3\xa4\x1b[D\x1b[3~\x7f\r"),
            (Codes{'C', ':', '\\', 'T', 132, 0, 75, 0, 83, 8, 13}));
  // Unknown sequences vanish without taking their neighbours along.
  EXPECT_EQ(DecodeAll("a\x1b[Ib\x1b[200~c"), (Codes{'a', 'b', 'c'}));
  // An Esc, then Alt and a letter as the terminal sends it.
  EXPECT_EQ(DecodeAll("\x1b\x1bq"), (Codes{27, 0, 0x10}));
  // The first Esc is complete because another follows it. The second stands last, comes back
  // partial and is settled by the retry.
  EXPECT_EQ(DecodeAll("\x1b\x1b"), (Codes{27, 27}));
  // Esc before a blank is not read as alt: it takes one byte, and the blank and the q follow as
  // keys of their own.
  EXPECT_EQ(DecodeAll("\x1b q"), (Codes{27, ' ', 'q'}));
}

}  // namespace
}  // namespace einricht

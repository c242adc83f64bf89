// Outside text in messages: no byte a terminal would act on gets through, and long values are
// cut around an ellipsis, keeping both ends.
#include "platform/text/printable.h"

#include <gtest/gtest.h>

namespace einricht {
namespace {

TEST(PrintableTest, EscapesControlsAndKeepsText) {
  struct Case {
    const char* name;
    std::string text;
    std::string printed;
  };
  const Case kCases[] = {
      {"plain text", "<Retrun>", "<Retrun>"},
      {"a DOS path keeps its backslashes", "C:\\TALVEK\\", "C:\\TALVEK\\"},
      {"UTF-8 as it is", "PRÜFEN ╔", "PRÜFEN ╔"},
      {"a title and a clear", "\x1b]2;x\x07\x1b[2J", "\\x1b]2;x\\x07\\x1b[2J"},
      {"line ends and tabs", "a\r\nb\tc", "a\\x0d\\x0ab\\x09c"},
      {"NUL and DEL", std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
      {"an 8-bit CSI",
       "\x9b"
       "2J",
       "\\x9b2J"},
      {"a C1 control in UTF-8",
       "\xc2\x9b"
       "2J",
       "\\x9b2J"},
      {"a no-break space is text", "\xc2\xa0", "\xc2\xa0"},
      {"a cut sequence byte by byte", "\xe2\x94", "\\xe2\\x94"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(EscapeControls(c.text), c.printed) << c.name;
    EXPECT_EQ(Printable(c.text), c.printed) << c.name;
  }
}

// A child's output on a terminal it does not own: its lines stay lines, nothing else acts.
TEST(PrintableTest, ChildOutputKeepsItsLinesAndEscapesTheRest) {
  EXPECT_EQ(EscapeControlsKeepingLines("50 %\r100 %\r\n\tfertig\n"), "50 %\r100 %\r\n\tfertig\n");
  EXPECT_EQ(EscapeControlsKeepingLines("\x1b[?1049h\x0e\x07x\xc2\x9b"),
            "\\x1b[?1049h\\x0e\\x07x\\x9b");
}

TEST(PrintableTest, CutsLongTextKeepingBothEnds) {
  EXPECT_EQ(Printable(std::string(60, 'a')), std::string(60, 'a'));
  const std::string path = "/home/user/" + std::string(100, 'x') + "/install.keys";
  const std::string cut = Printable(path);
  EXPECT_EQ(cut.size(), 60u) << cut;
  EXPECT_EQ(cut.rfind("/home/user/xxx", 0), 0u) << cut;
  EXPECT_NE(cut.find("..."), std::string::npos) << cut;
  EXPECT_EQ(cut.substr(cut.size() - 13), "/install.keys") << cut;
  // An escape counts as one character and is never split.
  const std::string escapes = Printable(std::string(100, '\x1b'));
  EXPECT_EQ(escapes, [] {
    std::string expected;
    for (int i = 0; i < 38; ++i) expected += "\\x1b";
    expected += "...";
    for (int i = 0; i < 19; ++i) expected += "\\x1b";
    return expected;
  }());
  // Multi-byte characters are counted as one each and never split.
  const std::string umlauts = Printable(std::string(200, 'x') + "ä" + std::string(30, 'x'));
  EXPECT_EQ(umlauts, std::string(38, 'x') + "..." + std::string(19, 'x'));
}

TEST(PrintableTest, AHugeTokenIsCutWithoutReadingItAll) {
  std::string token = "\"" + std::string(50 * 1024 * 1024, 'a') + "\x1b[2J";
  std::string printed = Printable(token);
  EXPECT_EQ(printed, "\"" + std::string(37, 'a') + "..." + std::string(15, 'a') + "\\x1b[2J");
}

}  // namespace
}  // namespace einricht

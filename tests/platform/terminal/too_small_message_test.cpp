// The too-small message fits the window it is shown in: wrapped at blanks, never inside a size
// figure, cut to the window's rows.
#include "platform/terminal/too_small_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/cp437.h"

namespace einricht {
namespace {

// As the terminal shows it: the no-break blanks as blanks, in UTF-8.
std::string Shown(const std::string& cp437) {
  std::string shown;
  for (unsigned char c : cp437) AppendUtf8(shown, c == 0xFF ? U' ' : Cp437ToUnicode(c));
  return shown;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string joined;
  for (const std::string& line : lines) joined += (joined.empty() ? "" : " ") + Shown(line);
  return joined;
}

TEST(TooSmallMessageTest, FitsTheWindowAndKeepsTheFiguresWhole) {
  struct Case {
    int columns, rows;
    bool spelled_out;
    std::vector<std::string> expected;  // as shown
  };
  const Case cases[] = {
      {79, 25, false, {"Das Fenster ist zu klein: nötig sind 80 x 25 Zeichen, es hat 79 x 25."}},
      {40, 10, false, {"Das Fenster ist zu klein: nötig sind", "80 x 25 Zeichen, es hat 40 x 10."}},
      {20,
       8,
       false,
       {"Das Fenster ist zu", "klein: nötig sind", "80 x 25 Zeichen, es", "hat 20 x 8."}},
      {20, 2, false, {"Das Fenster ist zu", "klein: nötig sind"}},
      {6, 2, false, {"Das", "Fenste"}},
      // Spelled out, "noetig" takes a column more than "nötig": the line that just fit does not.
      {60, 25, false, {"Das Fenster ist zu klein: nötig sind 80 x 25 Zeichen, es hat", "60 x 25."}},
      {60, 25, true, {"Das Fenster ist zu klein: noetig sind 80 x 25 Zeichen, es", "hat 60 x 25."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows) +
                 (c.spelled_out ? " spelled out" : ""));
    const std::vector<std::string> lines = TooSmallMessage(c.columns, c.rows, c.spelled_out);
    std::vector<std::string> shown;
    for (const std::string& line : lines) {
      EXPECT_LE(line.size(), static_cast<std::size_t>(c.columns));
      shown.push_back(Shown(line));
    }
    EXPECT_EQ(shown, c.expected);
  }
}

TEST(TooSmallMessageTest, WrappingLosesNothing) {
  for (int columns = 12; columns < 80; ++columns) {
    const std::string whole = Joined(TooSmallMessage(columns, 25, false));
    EXPECT_EQ(whole, "Das Fenster ist zu klein: nötig sind 80 x 25 Zeichen, es hat " +
                         std::to_string(columns) + " x 25.")
        << columns;
  }
}

}  // namespace
}  // namespace einricht

// The JSON strings of a recording: terminal bytes of every kind give valid JSON, UTF-8 text stays
// readable in the file, and a character split between two writes is recorded whole.
#include "platform/terminal/session_recording.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace einricht {
namespace {

constexpr const char* kReplacement = "\xef\xbf\xbd";  // U+FFFD

// Bytes that form no valid UTF-8 become one U+FFFD each, not one for the whole sequence: ED A0 80,
// which would decode to the surrogate U+D800, gives three.
TEST(SessionRecordingTest, JsonStringsOfTerminalBytes) {
  const std::string r = kReplacement;
  struct Case {
    const char* name;
    std::string bytes;
    std::string json;
  };
  const Case kCases[] = {
      {"plain text", "Pfad:", "\"Pfad:\""},
      {"quote and backslash", "C:\\\"", "\"C:\\\\\\\"\""},
      {"controls escaped", "\x1b[1m\r\n\a", "\"\\u001b[1m\\u000d\\u000a\\u0007\""},
      {"delete escaped", "\x7f", "\"\\u007f\""},
      {"UTF-8 as it is", "ä│▄", "\"ä│▄\""},
      {"a lone high byte as U+FFFD", "\xe4", "\"" + r + "\""},
      {"a cut sequence byte by byte", "\xe2\x94", "\"" + r + r + "\""},
      {"an overlong form is no character", "\xc0\xaf", "\"" + r + r + "\""},
      {"a surrogate is no character", "\xed\xa0\x80", "\"" + r + r + r + "\""},
      {"empty", "", "\"\""},
  };
  for (const Case& c : kCases) EXPECT_EQ(JsonString(c.bytes), c.json) << c.name;
}

// The event texts of a recording, without their times.
std::vector<std::string> EventTexts(const std::filesystem::path& path) {
  // An event line looks like [time, "o", "ab"]. Cutting after its first ", " drops only the
  // bracket and the time, so the expected texts keep their closing bracket.
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);  // the header
  std::vector<std::string> texts;
  while (std::getline(file, line)) texts.push_back(line.substr(line.find(", ") + 2));
  return texts;
}

TEST(SessionRecordingTest, ACharacterSplitBetweenWritesIsRecordedWhole) {
  const std::filesystem::path path =
      std::filesystem::path(::testing::TempDir()) / "split_recording.cast";
  struct Case {
    const char* name;
    bool latin1;
    std::vector<std::string> writes;
    std::vector<std::string> events;
  };
  const std::string r = kReplacement;
  // In the first case E2 is held back from the "ab" event and comes out joined with 94 80 in the
  // next. A write that only continues an unfinished character makes no event, so three writes can
  // give one. The literals are split before "cd" because a hex escape would swallow those letters
  // as further digits.
  const Case kCases[] = {
      {"a box line cut after its first byte",
       false,
       {"ab\xe2",
        "\x94\x80"
        "cd"},
       {"\"o\", \"ab\"]",
        "\"o\", \"\xe2\x94\x80"
        "cd\"]"}},
      {"a letter cut in three writes",
       false,
       {"\xf0\x9f", "\x98", "\x80!"},
       {"\"o\", \"\xf0\x9f\x98\x80!\"]"}},
      {"a start that never ends",
       false,
       {"x\xe2\x94"},
       {"\"o\", \"x\"]", "\"o\", \"" + r + r + "\"]"}},
      {"a broken sequence at once", false, {"\xe2(a"}, {"\"o\", \"" + r + "(a\"]"}},
      {"latin-1 bytes as their letters",
       true,
       {"Dr\xfc"
        "cken"},
       {"\"o\", \"Drücken\"]"}},
  };
  for (const Case& c : kCases) {
    Result<std::unique_ptr<SessionRecording>> opened = SessionRecording::Open(path, 80, 25);
    ASSERT_TRUE(opened) << opened.reason();
    SessionRecording& recording = **opened;
    // Must come before the first Output: read as UTF-8, the lone FC would be recorded as U+FFFD
    // instead of ü.
    if (c.latin1) recording.TakeBytesAsLatin1();
    for (const std::string& bytes : c.writes) recording.Output(bytes);
    // Closing comes before reading, as bytes still waiting for the rest of their character have to
    // appear too: E2 94 ends as an event of two U+FFFD.
    const Result<> closed = recording.Close();
    ASSERT_TRUE(closed) << closed.reason();
    EXPECT_EQ(EventTexts(path), c.events) << c.name;
  }
}

}  // namespace
}  // namespace einricht

// The JSON strings of a recording: terminal bytes of every kind give valid JSON, and UTF-8 text
// stays readable in the file.
#include "platform/terminal/session_recording.h"

#include <gtest/gtest.h>

namespace einricht {
namespace {

TEST(SessionRecordingTest, JsonStringsOfTerminalBytes) {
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
      {"a lone high byte as its code point", "\xe4", "\"\xc3\xa4\""},
      {"a cut sequence byte by byte", "\xe2\x94", "\"\xc3\xa2\xc2\x94\""},
      {"an overlong form is no character", "\xc0\xaf", "\"\xc3\x80\xc2\xaf\""},
      {"a surrogate is no character", "\xed\xa0\x80", "\"\xc3\xad\xc2\xa0\xc2\x80\""},
      {"empty", "", "\"\""},
  };
  for (const Case& c : kCases) EXPECT_EQ(JsonString(c.bytes), c.json) << c.name;
}

}  // namespace
}  // namespace einricht

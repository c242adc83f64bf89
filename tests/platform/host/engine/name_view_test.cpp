// The name view's translation over a real directory: the DOS names a host directory shows, and
// the host names DOS names reach or create.
#include "platform/host/engine/name_view.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/host/engine/agent_image.h"
#include "support/host_files.h"

namespace einricht::testing {
namespace {

namespace fs = std::filesystem;

struct Directory {
  TemporaryDirectory root{"name-view"};
  int fd = -1;
  explicit Directory(const std::vector<std::string>& files) {
    for (const std::string& name : files) WriteHostFile(root.Path() / name, name);
    fd = ::open(root.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  ~Directory() { ::close(fd); }
  std::map<std::string, std::string> Shown() const {
    std::vector<HostName> shown;
    EXPECT_FALSE(ViewDirectory(fd, shown));
    std::map<std::string, std::string> by_dos_name;
    for (const HostName& name : shown) by_dos_name[name.dos_name] = name.host_name;
    return by_dos_name;
  }
};

TEST(DosNameView, HostNamesShowUnderTheirDosNamesAndDosNamesReachThem) {
  struct Case {
    const char* host_name;  // UTF-8
    const char* dos_name;   // code page 437; empty: not shown
    const char* listed;     // as the engine sees it; empty: as dos_name
  };
  const Case cases[] = {
      {"ä.txt", "\x8E.TXT", "\xBD.TXT"},
      {"Ä2.TXT",
       "\x8E"
       "2.TXT",
       "\xBD"
       "2.TXT"},
      {"ö.txt", "\x99.TXT", "\xE5.TXT"},
      {"ü.txt", "\x9A.TXT", "\xF6.TXT"},
      {"é.txt", "\x90.TXT", ""},  // no stand-in: the engine's paths reach it by the wildcard
      {"å.txt", "\x8F.TXT", ""},
      {"ç.txt", "\x80.TXT", ""},
      {"æ.txt", "\x92.TXT", ""},
      {"ñ.txt", "\xA5.TXT", ""},
      {"straße.txt",
       "STRA\xE1"
       "E.TXT",
       "STRA\xFF"
       "E.TXT"},  // ß has no capital
      {"café", "CAF\x90", ""},
      {"á.txt", "\xA0.TXT", ""},  // the engine takes it as it is
      {"€uro.txt", "", ""},       // no spelling in the page
      {"Überlang.text", "", ""},  // no 8.3 name
      {"σ.txt", "", ""},          // the stand-ins' own letters are not shown
      {"a\u00A0b.txt", "", ""},
      {"¥en.txt",
       "\x9D"
       "EN.TXT",
       ""},  // the engine refuses it; no stand-in
  };
  std::vector<std::string> files;
  for (const Case& c : cases) files.push_back(c.host_name);
  Directory directory(files);
  const std::map<std::string, std::string> shown = directory.Shown();
  std::size_t shown_count = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host_name);
    if (*c.dos_name == '\0') continue;
    ++shown_count;
    const std::string listed = *c.listed ? c.listed : c.dos_name;
    ASSERT_EQ(shown.count(listed), 1u);
    EXPECT_EQ(shown.at(listed), c.host_name);
    EXPECT_EQ(ViewHostName(directory.fd, c.dos_name), c.host_name);
    EXPECT_EQ(ViewHostName(directory.fd, listed), c.host_name);
    // A DOS program may give the name in lower case; DOS folds it.
    std::string lower(c.dos_name);
    for (char& ch : lower) {
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    if (lower != c.dos_name) {
      EXPECT_EQ(ViewHostName(directory.fd, lower), c.host_name);
    }
  }
  EXPECT_EQ(shown.size(), shown_count);
}

TEST(DosNameView, NewNamesAndNamesFoldingToOne) {
  // Two host names fold to one DOS name: the one spelled as DOS spells it stands for both,
  // in the listing and when DOS names it; the other is reached by no DOS name.
  Directory folding({"müller.txt", "MÜLLER.TXT", "Zoo.dat", "zoo.DAT"});
  const std::map<std::string, std::string> shown = folding.Shown();
  EXPECT_EQ(shown, (std::map<std::string, std::string>{{"M\xF6LLER.TXT", "MÜLLER.TXT"},
                                                       {"ZOO.DAT", "Zoo.dat"}}));
  EXPECT_EQ(ViewHostName(folding.fd, "m\x81ller.txt"), "MÜLLER.TXT");
  EXPECT_EQ(ViewHostName(folding.fd, "ZOO.DAT"), "Zoo.dat");
  // A name not there is what the setup would create: its UTF-8, as DOS gives it.
  EXPECT_EQ(ViewHostName(folding.fd, "\x8ENDERUNG.TXT"), "ÄNDERUNG.TXT");
  EXPECT_EQ(ViewHostName(folding.fd,
                         "\x9A"
                         "BER"),
            "ÜBER");
  // A directory counts as an entry; what is neither file nor directory does not.
  fs::create_directory(folding.root.Path() / "Über");
  ASSERT_EQ(::mkfifo((folding.root.Path() / "PIPE").c_str(), 0600), 0);
  EXPECT_EQ(ViewHostName(folding.fd,
                         "\x9A"
                         "BER"),
            "Über");
  EXPECT_EQ(folding.Shown().count("PIPE"), 0u);
}

TEST(DosNameView, TheEnginesOwnPathsReachTheirEntriesThroughStandIns) {
  // Ü, ä and ß have stand-ins; é is É, which has none: the wildcard, as every byte without.
  EXPECT_EQ(EngineSpelling("C:\\M\x9ALLER\\\x84\xA0\x82\xE1\x9D.EXE"),
            "C:\\M\xF6LLER\\\xBD\xA0\xFF\xFF\xFF.EXE");
  Directory directory({"MÅLLER.TXT", "MÆLLER.TXT", "MÜLLER.TXT"});
  // Where no entry has ß, the first of those so spelled in the setup's order, unless the entry
  // is to change; none: a new name with ß.
  EXPECT_EQ(ViewHostName(directory.fd, "M\xFFLLER.TXT"), "MÅLLER.TXT");
  EXPECT_EQ(ViewHostName(directory.fd, "M\xFFLLER.TXT", true), "MßLLER.TXT");
  EXPECT_EQ(ViewHostName(directory.fd, "M\xFFLLEX.TXT"), "MßLLEX.TXT");
  WriteHostFile(directory.root.Path() / "MßLLER.TXT", "");
  EXPECT_EQ(ViewHostName(directory.fd, "M\xFFLLER.TXT"), "MßLLER.TXT");
  // A stand-in is its letter only: a name so spelled that is not there is new.
  EXPECT_EQ(ViewHostName(directory.fd, "M\xF6LLER.TXT"), "MÜLLER.TXT");
  EXPECT_EQ(ViewHostName(directory.fd, "M\xBDLLER.TXT"), "MÄLLER.TXT");
}

// What the resident agent trades, byte by byte, is what the view and the engine's paths assume.
TEST(DosNameView, TheAgentTradesTheLettersTheViewAssumes) {
  const std::string agent(DosAgentImage());
  if (agent.empty()) GTEST_SKIP() << "built without nasm: no agent";
  const std::string_view marker = "NAMES";
  const std::size_t at = agent.find(marker);
  ASSERT_NE(at, std::string::npos);
  ASSERT_GE(agent.size(), at + marker.size() + 256);
  const std::string spelling = agent.substr(at + marker.size(), 128);
  const std::string reading = agent.substr(at + marker.size() + 128, 128);
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    SCOPED_TRACE(byte);
    const char c = static_cast<char>(byte);
    EXPECT_EQ(spelling[byte - 0x80], AgentSpelling(c));
    EXPECT_EQ(reading[byte - 0x80], AgentReading(c));
    // What the agent gives the engine the engine takes, or refuses as it would have anyway.
    if (AgentSpelling(c) != c) {
      EXPECT_FALSE(EngineRefuses(AgentSpelling(c)));
    }
  }
}

}  // namespace
}  // namespace einricht::testing

// The name view's translation over a real directory: the DOS names a host directory shows, and
// the host names DOS names reach or create.
#include "platform/host/engine/name_view.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/host/engine/agent_image.h"
#include "platform/text/dos_name_rules.h"
#include "support/host_files.h"

namespace einricht::testing {
namespace {

namespace fs = std::filesystem;

struct Directory {
  TemporaryDirectory root{"name-view"};
  int fd = -1;
  DirectoryNames names;
  EngineSpellings spellings;
  explicit Directory(const std::vector<std::string>& files) {
    for (const std::string& name : files) WriteHostFile(root.Path() / name, name);
    fd = ::open(root.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  ~Directory() { ::close(fd); }
  std::string HostNameOf(std::string_view engine_name) {
    return ViewHostName(names, spellings, fd, engine_name);
  }
  // As a DOS program names it: traded by the agent, spelled by the view where it asks.
  std::string HostNameOfDosName(std::string_view dos_name) {
    std::string asked = spellings.Answer("S" + EngineSpelling(dos_name));
    asked.pop_back();
    return HostNameOf(asked);
  }
  std::map<std::string, std::string> Shown() {
    std::vector<HostName> shown;
    EXPECT_FALSE(ViewDirectory(names, spellings, fd, shown));
    std::map<std::string, std::string> by_dos_name;
    for (const HostName& name : shown) by_dos_name[name.dos_name] = name.host_name;
    return by_dos_name;
  }
};

TEST(DosNameView, HostNamesShowUnderTheirDosNamesAndDosNamesReachThem) {
  struct Case {
    const char* host_name;  // UTF-8
    const char* dos_name;   // code page 437; empty: not shown
    const char* listed;     // as the engine sees it; empty: a spelling of the view's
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
      {"é.txt", "\x90.TXT", ""},  // no stand-in: a spelling of its own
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
      {"á.txt", "\xA0.TXT", ""},  // the engine takes it, but it marks the spellings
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
  std::map<std::string, std::string> listed_as;
  for (const auto& [listed, host_name] : shown) listed_as[host_name] = listed;
  std::size_t shown_count = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host_name);
    if (*c.dos_name == '\0') continue;
    ++shown_count;
    ASSERT_EQ(listed_as.count(c.host_name), 1u);
    const std::string listed = listed_as.at(c.host_name);
    if (*c.listed) {
      EXPECT_EQ(listed, c.listed);
    } else {
      // Taken by the engine, and another name's than any other entry's (the map holds one each).
      EXPECT_FALSE(std::any_of(listed.begin(), listed.end(), EngineRefuses)) << listed;
      EXPECT_NE(listed.find(kSpellingMark), std::string::npos) << listed;
    }
    EXPECT_EQ(directory.HostNameOfDosName(c.dos_name), c.host_name);
    EXPECT_EQ(directory.HostNameOf(listed), c.host_name);
    // A DOS program may give the name in lower case; DOS folds it.
    std::string lower(c.dos_name);
    for (char& ch : lower) {
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    if (lower != c.dos_name) {
      EXPECT_EQ(directory.HostNameOfDosName(lower), c.host_name);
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
  EXPECT_EQ(folding.HostNameOf("m\x81ller.txt"), "MÜLLER.TXT");
  EXPECT_EQ(folding.HostNameOf("ZOO.DAT"), "Zoo.dat");
  // A name not there is what the setup would create: its UTF-8, as DOS gives it.
  EXPECT_EQ(folding.HostNameOf("\x8ENDERUNG.TXT"), "ÄNDERUNG.TXT");
  EXPECT_EQ(folding.HostNameOf("\x9A"
                               "BER"),
            "ÜBER");
  // A directory counts as an entry; what is neither file nor directory does not.
  fs::create_directory(folding.root.Path() / "Über");
  ASSERT_EQ(::mkfifo((folding.root.Path() / "PIPE").c_str(), 0600), 0);
  EXPECT_EQ(folding.HostNameOf("\x9A"
                               "BER"),
            "Über");
  EXPECT_EQ(folding.Shown().count("PIPE"), 0u);
}

// Two names that differ only in letters the engine refuses never meet: each has a spelling of
// its own, which reaches it and no other, also for a name made after, and the agent's questions
// give the spellings of a path and the names back.
TEST(DosNameView, NamesTheEngineRefusesGetSpellingsOfTheirOwn) {
  struct Case {
    const char* name;
    std::string first;                    // code page 437, upper case
    std::string second;                   // the same but for letters the engine refuses
    std::vector<std::string> host_names;  // first's, second's
  };
  const Case cases[] = {
      {"É and Å", "CAF\x90", "CAF\x8F", {"CAFÉ", "CAFÅ"}},
      {"ï and î", "NA\x8BVE.TXT", "NA\x8CVE.TXT", {"NAïVE.TXT", "NAîVE.TXT"}},
      {"eight letters",
       "\x90\x90\x90\x90\x90\x90\x90\x90",
       "\x8F\x8F\x8F\x8F\x8F\x8F\x8F\x8F",
       {"ÉÉÉÉÉÉÉÉ", "ÅÅÅÅÅÅÅÅ"}},
      {"an extension alone", "A.\x90", "A.\x8F", {"A.É", "A.Å"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Directory directory({c.host_names[0]});
    const std::string first = directory.spellings.SpellingOf(c.first);
    EXPECT_EQ(directory.Shown(), (std::map<std::string, std::string>{{first, c.host_names[0]}}));
    // The second is made after: the agent asks for its spelling, and the engine creates that.
    const std::string asked = directory.spellings.Answer("SC:\\" + c.second);
    const std::string second = asked.substr(3, asked.size() - 4);
    ASSERT_EQ(asked, "C:\\" + second + std::string(1, '\0'));
    EXPECT_NE(second, first);
    for (const std::string& spelling : {first, second}) {
      EXPECT_FALSE(std::any_of(spelling.begin(), spelling.end(), EngineRefuses)) << spelling;
      EXPECT_TRUE(IsEightThreeName(spelling)) << spelling;
    }
    EXPECT_EQ(directory.HostNameOf(second), c.host_names[1]);
    WriteHostFile(directory.root.Path() / c.host_names[1], "");
    EXPECT_EQ(directory.HostNameOf(first), c.host_names[0]);
    EXPECT_EQ(directory.HostNameOf(second), c.host_names[1]);
    EXPECT_EQ(directory.Shown(), (std::map<std::string, std::string>{{first, c.host_names[0]},
                                                                     {second, c.host_names[1]}}));
    // What DOS hands back: the names again, the drive and the path around them as they are.
    EXPECT_EQ(directory.spellings.Answer("RC:\\" + first + "\\" + second),
              "C:\\" + c.first + "\\" + c.second + std::string(1, '\0'));
    // A path spelled twice is spelled alike, in any case the program gives it.
    std::string lower = c.second;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(directory.spellings.Answer("S\\" + lower), "\\" + second + std::string(1, '\0'));
  }
}

// The question file's name is never a name's spelling, and stand-ins pass as the agent traded
// them.
TEST(DosNameView, TheQuestionFileIsNoNamesSpelling) {
  EngineSpellings spellings;
  EXPECT_NE(spellings.SpellingOf("\xA0\xA0\xA0\xA0\xA0\xA0\xA0\xA0.\xA0\xA0\xA0"), kQuestionFile);
  EXPECT_EQ(spellings.Answer("SC:\\M\xF6LLER\\TK.EXE"), std::string("C:\\M\xF6LLER\\TK.EXE\0", 17));
  EXPECT_EQ(EngineSpelling("C:\\M\x9ALLER\\\x84\xA0\x82\xE1.EXE"),
            "C:\\M\xF6LLER\\\xBD\xA0\x82\xFF.EXE");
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

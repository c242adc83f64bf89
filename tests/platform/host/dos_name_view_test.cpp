// The name view's translation over a real directory: the DOS names a host directory shows, and
// the host names DOS names reach or create.
#include "platform/host/dos_name_view.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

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
    EXPECT_EQ(ViewDirectory(fd, shown), 0);
    std::map<std::string, std::string> by_dos_name;
    for (const HostName& name : shown) by_dos_name[name.dos_name] = name.host_name;
    return by_dos_name;
  }
};

TEST(DosNameView, HostNamesShowUnderTheirDosNamesAndDosNamesReachThem) {
  struct Case {
    const char* host_name;  // UTF-8
    const char* dos_name;   // code page 437; empty: not shown
  };
  const Case cases[] = {
      {"ä.txt", "\x8E.TXT"},
      {"Ä2.TXT",
       "\x8E"
       "2.TXT"},
      {"ö.txt", "\x99.TXT"},
      {"ü.txt", "\x9A.TXT"},
      {"é.txt", "\x90.TXT"},
      {"å.txt", "\x8F.TXT"},
      {"ç.txt", "\x80.TXT"},
      {"æ.txt", "\x92.TXT"},
      {"ñ.txt", "\xA5.TXT"},
      {"straße.txt",
       "STRA\xE1"
       "E.TXT"},  // ß has no capital
      {"café", "CAF\x90"},
      {"€uro.txt", ""},       // no spelling in the page
      {"Überlang.text", ""},  // no 8.3 name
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
    ASSERT_EQ(shown.count(c.dos_name), 1u);
    EXPECT_EQ(shown.at(c.dos_name), c.host_name);
    EXPECT_EQ(ViewHostName(directory.fd, c.dos_name), c.host_name);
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
  EXPECT_EQ(shown, (std::map<std::string, std::string>{{"M\x9ALLER.TXT", "MÜLLER.TXT"},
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
  // The engine refuses Ü and Ä in a path but takes á (A0h): those stand in, that stays.
  EXPECT_EQ(EngineSpelling("C:\\M\x9ALLER\\\x8E\xA0.EXE"), "C:\\M\xFFLLER\\\xFF\xA0.EXE");
  Directory directory({"MÜLLER.TXT", "MÄLLER.TXT"});
  // Of the names so spelled the first in the setup's order; none: a new name as spelled.
  EXPECT_EQ(ViewHostName(directory.fd, "M\xFFLLER.TXT"), "MÄLLER.TXT");
  EXPECT_EQ(ViewHostName(directory.fd, "M\xFFLLEX.TXT"), "M\u00A0LLEX.TXT");
}

}  // namespace
}  // namespace einricht::testing

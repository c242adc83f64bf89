// DOS file names on the host: wildcard matching and the host names DOS sees.
#include "platform/host/files/dos_names.h"

#include <gtest/gtest.h>

#include "platform/text/cp437.h"

namespace einricht {
namespace {

TEST(DosNames, WildcardsMatchAsPaddedFields) {
  struct Case {
    const char* name;
    const char* pattern;
    bool matches;
  };
  const Case cases[] = {
      {"A.SCR", "*.*", true},
      {"README", "*.*", true},
      {".", "*.*", true},
      {"..", "*.*", true},
      {"README", "*", true},
      {"A.SCR", "*", false},
      {".", "*", true},
      {"A.SCR", "*.SC", false},
      {"A.SC", "*.SC", true},
      {"A.SC", "*.SC?", true},
      {"A", "A?", true},
      {"AB", "A?", true},
      {"ABC", "A?", false},
      {"A.TXT", "?.TXT", true},
      {"AB.TXT", "?.TXT", false},
      {"FONT1.FNT", "FONT*.F*", true},
      {"FONT1.FNT", "F*X.FNT", true},  // after * nothing counts
      {"readme.txt", "README.TXT", true},
      {"README.TXT", "readme.*", true},
      {"DATEN.DAT", "DATEN", false},
      {"DATEN", "DATEN.", true},
      {"..", ".", false},
      {"ABCDEFGH.IJK", "????????.???", true},
      {"A.B", "*.", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesPattern(c.name, c.pattern), c.matches)
        << "name " << c.name << " pattern " << c.pattern;
  }
}

TEST(DosNames, HostNamesSeenByDos) {
  struct Case {
    const char* host;
    std::string dos;  // empty: DOS does not see it
  };
  const Case cases[] = {
      {"readme.txt", "README.TXT"},
      {"README", "README"},
      {"Übung.txt", Text("ÜBUNG.TXT")},
      {"über.dat", Text("ÜBER.DAT")},
      {"çé.äåæ", Text("ÇÉ.ÄÅÆ")},
      {"öñ", Text("ÖÑ")},
      {"â.txt", Text("â.TXT")},  // no upper-case partner in the page
      {"longfilename.txt", ""},
      {"a.text", ""},
      {"a.b.c", ""},
      {".hidden", ""},
      {"a.", ""},
      {"with space", ""},
      {"日本.txt", ""},
      {"what?.txt", ""},
      {"\xff\xfe.bin", ""},  // not UTF-8
      {"☺.txt", ""},         // the glyph of a control byte
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DosNameOfHostName(c.host).value_or(""), c.dos) << c.host;
  }
}

}  // namespace
}  // namespace einricht

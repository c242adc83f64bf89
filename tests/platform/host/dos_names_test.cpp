// DOS file names: wildcard matching, cutting components, host names DOS sees, upper case.
#include "platform/host/dos_names.h"

#include <gtest/gtest.h>

#include "platform/cp437.h"

namespace einricht {
namespace {

// A pattern behaves as an 8-character name field and a 3-character extension field, padded with
// blanks. A ? also matches the padding, so "A?" accepts "A" and "AB", but "ABC" fails because its
// C meets a blank. A * fills the rest of its own field only: "*" leaves the extension blank and so
// rejects "A.SCR", while "*.*" accepts "README".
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

// Name and extension are cut separately to 8 and 3 characters, and case is kept. With wildcards
// allowed the cut still goes by position: in "LONGNAME*.TEXT" the star is the ninth character and
// is lost, leaving a plain name.
TEST(DosNames, ComponentsAreCutAsDosCutsThem) {
  struct Case {
    const char* component;
    bool wildcards;
    const char* cut;  // nullptr: no valid name
  };
  const Case cases[] = {
      {"README.TXT", false, "README.TXT"},
      {"LONGFILENAME.TEXT", false, "LONGFILE.TEX"},
      {"VERZEICHNIS", false, "VERZEICH"},
      {"A.", false, "A"},
      {"Mixed.Dat", false, "Mixed.Dat"},
      {"A.B.C", false, nullptr},
      {".PROFILE", false, nullptr},
      {"", false, nullptr},
      {"A B", false, nullptr},
      {"A+B", false, nullptr},
      {"*.*", false, nullptr},
      {"*.*", true, "*.*"},
      {"LONGNAME*.TEXT", true, "LONGNAME.TEX"},
      {"$(X)&!~.{}", false, "$(X)&!~.{}"},
  };
  for (const Case& c : cases) {
    std::optional<std::string> cut = CutComponent(c.component, c.wildcards);
    // The null case has to branch off first, since comparing a std::string with a null pointer is
    // undefined.
    if (c.cut == nullptr) {
      EXPECT_FALSE(cut.has_value()) << c.component << " gave " << cut.value_or("");
    } else {
      EXPECT_EQ(cut.value_or("<none>"), c.cut) << c.component;
    }
  }
}

// Unlike a typed component, a host name that does not fit is hidden, not shortened:
// "longfilename.txt" gives no DOS name, and neither does "a.", which CutComponent would accept as
// "A".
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
    // An absent result and an empty string compare alike here, so the empty expectation covers
    // both.
    EXPECT_EQ(DosNameOfHostName(c.host).value_or(""), c.dos) << c.host;
  }
}

TEST(DosNames, UpperCaseFoldsAsciiAndThePage) {
  EXPECT_EQ(DosUpper(std::string("abc.xyz")), "ABC.XYZ");
  // Code page 437 values, lower case first: 129 is ü and 154 is Ü. As ints they print as numbers
  // when a check fails.
  const std::pair<int, int> pairs[] = {{129, 154}, {130, 144}, {132, 142}, {134, 143},
                                       {135, 128}, {145, 146}, {148, 153}, {164, 165}};
  for (auto [lower, upper] : pairs) {
    EXPECT_EQ(DosUpper(static_cast<std::uint8_t>(lower)), upper) << lower;
    // An upper-case byte must map to itself, so folding a name twice changes nothing more.
    EXPECT_EQ(DosUpper(static_cast<std::uint8_t>(upper)), upper) << upper;
  }
  EXPECT_EQ(DosUpper(static_cast<std::uint8_t>(131)), 131);  // â stays
}

}  // namespace
}  // namespace einricht

// The rule of one DOS path component: how it is cut, which names it refuses, its upper case.
#include "platform/text/dos_name_rules.h"

#include <gtest/gtest.h>

namespace einricht {
namespace {

TEST(DosNameRules, ComponentsAreCutAsDosCutsThem) {
  struct Case {
    const char* component;
    bool wildcards;
    const char* cut;  // nullptr: no valid name
  };
  // A name keeps eight characters and an extension three, so "LONGFILENAME.TEXT" gives
  // "LONGFILE.TEX", with its case left alone. A wildcard counts as a character: in
  // "LONGNAME*.TEXT" the star is the ninth and falls to the cut.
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
    if (c.cut == nullptr) {
      EXPECT_FALSE(cut.has_value()) << c.component << " gave " << cut.value_or("");
    } else {
      EXPECT_EQ(cut.value_or("<none>"), c.cut) << c.component;
    }
  }
}

TEST(DosNameRules, UpperCaseFoldsAsciiAndThePage) {
  EXPECT_EQ(DosUpper(std::string("abc.xyz")), "ABC.XYZ");
  // Page bytes as lower and upper case, such as 132 (ä) and 142 (Ä).
  const std::pair<int, int> pairs[] = {{129, 154}, {130, 144}, {132, 142}, {134, 143},
                                       {135, 128}, {145, 146}, {148, 153}, {164, 165}};
  for (auto [lower, upper] : pairs) {
    EXPECT_EQ(DosUpper(static_cast<std::uint8_t>(lower)), upper) << lower;
    // Upper case maps to itself, so folding a second time changes nothing.
    EXPECT_EQ(DosUpper(static_cast<std::uint8_t>(upper)), upper) << upper;
  }
  EXPECT_EQ(DosUpper(static_cast<std::uint8_t>(131)), 131);  // â stays
}

TEST(DosNameRules, PathsNamingOneEntryGiveOneKey) {
  struct Case {
    const char* path;
    const char* key;
  };
  // Components are cut and folded one at a time, so "Verzeichnis" becomes "VERZEICH". One that is
  // no valid name, such as "A B", is kept and not cut or dropped.
  const Case cases[] = {
      {"C:\\TALVEK\\FONTS\\a.scr", "C:\\TALVEK\\FONTS\\A.SCR"},
      {"c:\\Verzeichnis\\LANGNAME1.SCRX", "C:\\VERZEICH\\LANGNAME.SCR"},
      {"\x84.scr", "\x8E.SCR"},
      {"", ""},
      {"A\\\\B", "A\\\\B"},  // an empty component stays
      {"A B\\X.SCR", "A B\\X.SCR"},
  };
  for (const Case& c : cases) EXPECT_EQ(DosPathKey(c.path), c.key) << c.path;
}

}  // namespace
}  // namespace einricht

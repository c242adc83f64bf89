// The answers file: each name and its values, case and blanks, comments, and every way of
// getting a line wrong, each error naming its line.
#include "launch/answers_file.h"

#include <gtest/gtest.h>

#include "platform/text/cp437.h"
#include "platform/text/printable.h"
#include "support/host_files.h"

namespace einricht {
namespace {

// The answers as "path P | printers 1,7 | users N | old-fonts delete | drive B | confirm no",
// each part only when given.
std::string Describe(const AnswersFile& file) {
  // The user count is kept in AnswersFile itself, beside the answers, so both levels are read
  // below.
  const Answers& a = file.answers;
  std::string out;
  // Puts the separator in front of a part only when something is already there, so an empty file
  // describes itself as an empty string.
  auto part = [&out](const std::string& text) { out += (out.empty() ? "" : " | ") + text; };
  if (a.path) part("path " + Cp437ToUtf8(*a.path));
  if (a.printers) {
    std::string types;
    // Goes by type number and not by the order in the file, so DeskJet, pcl3, LaserJet, 2 reads
    // 2,3,6,7 and a type named twice appears once.
    for (PrinterType type = 1; type <= 7; ++type)
      if (a.printers->Has(type)) types += (types.empty() ? "" : ",") + std::to_string(type);
    part("printers " + types);
  }
  if (file.users) part("users " + std::to_string(*file.users));
  if (a.delete_old_fonts)
    part(std::string("old-fonts ") + (*a.delete_old_fonts ? "delete" : "keep"));
  if (a.drive) part(std::string("drive ") + *a.drive);
  // Yes is what holds without the line, so a file that says Confirm = Yes shows no part for it.
  if (!a.confirm) part("confirm no");
  if (a.dos_keys) {
    std::string keys;  // each key's codes, an extended key as 0.scan
    // One entry is one key: <F1> has the two codes 0 and 59 and reads 0.59, while ü is the single
    // code 129. Blanks separate the keys, and a typed blank appears as 32.
    for (const std::vector<std::uint8_t>& key : *a.dos_keys) {
      keys += keys.empty() ? "" : " ";
      for (std::size_t i = 0; i < key.size(); ++i) keys += (i ? "." : "") + std::to_string(key[i]);
    }
    part("dos-keys " + keys);
  }
  return out;
}

// A null error marks a text that must parse, and described is compared only then; the error cases
// leave it empty.
struct AnswersCase {
  const char* name;
  const char* text;
  const char* described;  // when the text is right
  const char* error;      // the error otherwise
};

const AnswersCase kAnswersCases[] = {
    {"nothing", "", "", nullptr},
    {"every name",
     "path = D:\\TALVEK\nprinters = 1, 7\nusers = 3\nold-fonts = delete\ndrive = B\nconfirm = no\n",
     "path D:\\TALVEK | printers 1,7 | users 3 | old-fonts delete | drive B | confirm no", nullptr},
    {"names and keywords in any case, blanks and tabs around them",
     "  PATH\t=  c:\\talvek  \nOld-Fonts=KEEP\r\nConfirm = Yes\n",
     "path c:\\talvek | old-fonts keep", nullptr},
    {"comments and blank lines", "# install\n\n   # indented\npath = C:\\T#1\n", "path C:\\T#1",
     nullptr},
    {"blanks inside a path are kept for the dialog", "path = C:\\MY DIR", "path C:\\MY DIR",
     nullptr},
    {"German letters of code page 437", "path = C:\\BÜRO", "path C:\\BÜRO", nullptr},
    {"printer words and numbers", "printers = DeskJet, pcl3, LaserJet, 2", "printers 2,3,6,7",
     nullptr},
    {"words that together name one type", "printers = IBM 24, 9-Nadeldrucker (IBM°)",
     "printers 4,5", nullptr},
    {"a type named twice", "printers = 7, DeskJet", "printers 7", nullptr},
    {"a small drive letter stays small", "drive = b", "drive b", nullptr},
    {"an unknown name", "path = C:\\\npath2 = D:\\", "",
     "line 2: unknown name path2 (the names: path, printers, users, old-fonts, drive, confirm, "
     "dos-keys)"},
    {"keys for DOS programs: text, key names, raw bytes", "DOS-Keys = jN <Return><F1><#60>ü",
     "dos-keys 106 78 32 13 0.59 60 129", nullptr},
    {"a key name a key script lacks", "dos-keys = j<Enter>", "",
     "line 1: dos-keys: <Enter> is no key (<Return>, <Esc>, <F1> ... as in a key script; <#60> "
     "types <)"},
    {"a key script mark is no key", "dos-keys = <screen>j", "",
     "line 1: dos-keys: <screen> is no key (<Return>, <Esc>, <F1> ... as in a key script; <#60> "
     "types <)"},
    {"a < without its >", "dos-keys = j<Return", "", "line 1: dos-keys: a < without its >"},
    {"a line without =", "path C:\\TALVEK", "", "line 1: expected name = value"},
    {"no name", " = C:\\", "", "line 1: expected name = value"},
    {"no value", "\n\nprinters =  ", "", "line 3: printers: no value"},
    {"a name twice", "path = C:\\A\n# again\nPath = C:\\B", "",
     "path on line 1 and again on line 3"},
    {"users twice", "users = 2\nusers = 2", "", "users on line 1 and again on line 2"},
    {"a printer word that names two types", "printers = 7, Epson", "",
     "line 1: printers: Epson names 2 types: 1 9-Nadeldrucker (Epson°), 2 24-Nadeldrucker "
     "(NEC°/Epson°)"},
    {"a printer word that names none", "printers = Matrix", "",
     "line 1: printers: Matrix names no printer type (1 to 7, or see --list-printers)"},
    {"a printer number out of range", "printers = 8", "",
     "line 1: printers: 8 names no printer type (1 to 7, or see --list-printers)"},
    {"an empty printer item", "printers = 1,,2", "", "line 1: printers: an empty item"},
    {"users out of range", "users = 256", "", "line 1: users: expected a number from 1 to 255"},
    {"users that are no number", "users = three", "",
     "line 1: users: expected a number from 1 to 255"},
    {"old fonts neither deleted nor kept", "old-fonts = j", "",
     "line 1: old-fonts: expected delete or keep"},
    {"a drive of two letters", "drive = AB", "", "line 1: drive: expected a drive letter"},
    {"confirm with a word of its own", "confirm = ok", "", "line 1: confirm: expected yes or no"},
    {"a path character code page 437 lacks", "path = C:\\€", "",
     "line 1: path: code page 437 has no character €"},
    {"a path with a tab inside", "path = C:\\A\tB", "",
     "line 1: path: a control character cannot be typed"},
    {"a path that is no UTF-8", "path = C:\\\xFF", "", "line 1: path: not valid UTF-8"},
};

TEST(AnswersFileTest, ParsesNamesAndValuesAndNamesTheLineOfEachError) {
  for (const AnswersCase& c : kAnswersCases) {
    SCOPED_TRACE(c.name);
    const AnswersFileResult result = ParseAnswers(c.text);
    if (c.error) {
      // The whole message is compared, so a change of wording, or of the list of names in it, has
      // to be made in the table as well.
      EXPECT_EQ(result.error, c.error);
    } else {
      // An empty error stands for success; it is checked first, so a failed parse shows its reason
      // next to the description that does not match.
      EXPECT_EQ(result.error, "");
      EXPECT_EQ(Describe(result.file), c.described);
    }
  }
}

// LoadAnswers reads from the host's disk and puts the file name in front of the reason. The same
// variable takes a good file, a bad one and a directory in turn.
TEST(AnswersFileTest, LoadNamesTheFile) {
  testing::TemporaryDirectory directory{"answers"};
  const std::string file = (directory.Path() / "install.answers").string();
  testing::WriteHostFile(file, "printers = 3\n");
  Result<AnswersFile> answers = LoadAnswers(file);
  // Stops the test on a failure, because the next line reaches into the answers, which are there
  // only after a successful load.
  ASSERT_TRUE(answers) << answers.reason();
  EXPECT_TRUE(answers->answers.printers->Has(3));

  testing::WriteHostFile(file, "printers = 3\nprinter = 4\n");
  answers = LoadAnswers(file);
  EXPECT_FALSE(answers);
  const std::string& error = answers.reason();
  // rfind with start position 0 can match only at the very beginning, so this tests a prefix. The
  // list of known names that follows in the message is left to the table above.
  EXPECT_EQ(error.rfind("answers " + Printable(file) + ", line 2: unknown name printer", 0), 0u)
      << error;
  // A directory exists under its name but cannot be read as answers, so the reason carries no line
  // number.
  answers = LoadAnswers(directory.Path().string());
  EXPECT_FALSE(answers);
  EXPECT_EQ(answers.reason(),
            "answers " + Printable(directory.Path().string()) + ": is a directory");
}

}  // namespace
}  // namespace einricht

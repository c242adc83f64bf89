// The line editor over key scripts: the key rules, the typing limit, the ending keys and what
// the field shows.
#include "screen/line_editor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/exit_codes.h"
#include "platform/text/cp437.h"
#include "support/test_world.h"

namespace einricht {
namespace {

using testing::TestWorld;
using testing::WorldOptions;

// The two fields the program uses: the path (label at 1,3, field columns 6 to 79) and the drive
// letter (label at 1,17, field column 10 only).
struct Field {
  int column, row;
  const char* label;
  // The first column behind the field, so its width is end_column less the column after the label.
  int end_column;
};
// The label takes columns 1 to 5, the field 6 to 79: 80 - 6 = 74 columns.
constexpr Field kPathField = {1, 3, "Pfad:", 80};
// The label takes columns 1 to 9, which leaves 11 - 10 = 1 column for the field.
constexpr Field kDriveField = {1, 17, "Laufwerk:", 11};

struct EditResult {
  std::optional<int> exit_code;  // set when the script ran out (65)
  std::string text;
  // Stays 0 when the script runs out, because EditLine then never returns a key.
  std::uint8_t ending = 0;
};

// EditLine changes the local copy in place. It is copied into the result after the run, once the
// editing is over, however the run ended.
EditResult Edit(TestWorld& world, const Field& field, std::string text) {
  EditResult result;
  result.exit_code = world.Run([&] {
    result.ending = EditLine(field.column, field.row, field.label, text, field.end_column);
  });
  result.text = text;
  return result;
}

// Exactly as long as the typing limit: 26 small letters and the 18 capitals A to R.
const std::string k44 = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQR";
const std::string k50 = k44 + "STUVWX";

// One script with an ending key, the text it must leave and the code EditLine must return.
struct KeyCase {
  const char* name;
  Field field;
  std::string text;  // code page 437
  const char* keys;
  std::string expected;  // code page 437
  std::uint8_t ending;
};

TEST(LineEditorTest, KeySequences) {
  ASSERT_EQ(k44.size(), 44u);
  // The limit of 44 stops typing, not editing: Del on the full text leaves 43, "x" makes it 44
  // again and "y" is ignored. The text of 50 is never cut to fit: Del gives 49, "x" is refused,
  // Backspace gives 48, hence substr(1, 48). An extended key is a zero followed by a code, and
  // that pair is judged as one: #0 #13 does not end the editing as Return does, while a plain 68
  // is the letter D although F10 also returns 68.
  const KeyCase cases[] = {
      {"empty text: Left, Del, Backspace change nothing", kPathField, "",
       "<Left> <Del> <Backspace> <Return>", "", 13},
      {"empty text: Right and End, then typing", kPathField, "", "<Right> <End> \"x\" <Return>",
       "x", 13},
      {"typing inserts at the first position", kPathField, "bc", "\"a\" <Return>", "abc", 13},
      {"typing behind the last character appends", kPathField, "abc", "<End> \"d\" <Return>",
       "abcd", 13},
      {"Right stops behind the last character", kPathField, "ab",
       "<Right> <Right> <Right> <Right> \"c\" <Return>", "abc", 13},
      {"Left from the end inserts before the last", kPathField, "ac", "<End> <Left> \"b\" <Return>",
       "abc", 13},
      {"Home after End", kPathField, "bc", "<End> <Home> \"a\" <Return>", "abc", 13},
      {"Del removes the character at the cursor", kPathField, "abc", "<Right> <Del> <Return>", "ac",
       13},
      {"Del behind the last character does nothing", kPathField, "abc", "<End> <Del> <Return>",
       "abc", 13},
      {"Backspace removes the character before the cursor", kPathField, "abc",
       "<End> <Backspace> <Backspace> <Return>", "a", 13},
      {"Backspace at the first position does nothing", kPathField, "abc", "<Backspace> <Return>",
       "abc", 13},
      {"44 characters: typing is ignored", kPathField, k44, "<End> \"x\" <Home> \"y\" <Return>",
       k44, 13},
      {"44 characters: after Del the next character is taken", kPathField, k44,
       "<Del> \"x\" \"y\" <Return>", "x" + k44.substr(1), 13},
      {"44 characters: after Backspace the next character is taken", kPathField, k44,
       "<End> <Backspace> \"x\" \"y\" <Return>", k44.substr(0, 43) + "x", 13},
      {"longer than 44: kept whole, shortened, still no room", kPathField, k50,
       "<Del> \"x\" <End> <Backspace> <Return>", k50.substr(1, 48), 13},
      {"characters 128 to 255 are inserted", kPathField, "",
       "#128 #132 #225 #248 #255 \"ö\" <Return>", "\x80\x84\xE1\xF8\xFF\x94", 13},
      {"control characters are ignored", kPathField, "a",
       "#1 #9 #10 #24 #26 #31 <Tab> <Ctrl-X> <Return>", "a", 13},
      {"plain D is a letter, not F10", kPathField, "", "\"D\" #68 <Return>", "DD", 13},
      {"other extended keys are ignored", kPathField, "a",
       "<F1> <F9> <Up> <Down> <PgUp> <PgDn> <Ins> #0 #13 #0 #27 #0 #8 #0 #65 <End> \"b\" "
       "<Return>",
       "ab", 13},
      {"Esc hands back the edited text", kPathField, "abc", "<End> \"d\" <Esc>", "abcd", 27},
      {"F10 hands back the edited text", kPathField, "abc", "<Del> <F10>", "bc", 68},
      {"drive field: a longer text is edited whole", kDriveField, "ABC",
       "<End> \"D\" <Home> <Del> <Return>", "BCD", 13},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new world for each case, so no screen content or unread key carries over.
    TestWorld world(WorldOptions{.keys = c.keys});
    EditResult result = Edit(world, c.field, c.text);
    // No exit code means the ending key was reached and the editor returned by itself.
    EXPECT_FALSE(result.exit_code.has_value());
    EXPECT_EQ(result.text, c.expected);
    EXPECT_EQ(result.ending, c.ending);
  }
}

// What the screen shows at the moment the editor waits for a key that does not come.
struct ScreenCase {
  const char* name;
  Field field;
  std::string text;
  const char* keys;      // no ending key: the script runs out while the editor waits
  std::string row_text;  // UTF-8, trailing blanks trimmed
  int cursor_column;
};

TEST(LineEditorTest, FieldWhileEditing) {
  // As many underscores as the path field has columns. A text of n characters leaves
  // underscores.substr(n): the proposal of 10 characters is followed by 64.
  const std::string underscores(74, '_');
  // The cursor stands at the field's first column plus the position in the text, so "abc" with End
  // gives 6 + 3 = 9. The field's width does not hold it back: in the drive field End gives 10 + 3
  // = 13, though only column 10 shows a character.
  const ScreenCase cases[] = {
      {"the proposal, filled up with underscores", kPathField, "C:\\TALVEK\\", "",
       "Pfad:C:\\TALVEK\\" + underscores.substr(10), 6},
      {"empty text: Right and End stay on the first column", kPathField, "", "<Right> <End>",
       "Pfad:" + underscores, 6},
      {"the cursor one column behind the last character", kPathField, "abc", "<End>",
       "Pfad:abc" + underscores.substr(3), 9},
      {"redrawn after a deletion", kPathField, "abc", "<Del>", "Pfad:bc" + underscores.substr(2),
       6},
      {"an umlaut in the field", kPathField, "", "\"ä\"", "Pfad:ä" + underscores.substr(1), 7},
      {"drive field shows only its width", kDriveField, "ABC", "", "Laufwerk:A", 10},
      {"drive field: the cursor moves right of the field", kDriveField, "ABC", "<End>",
       "Laufwerk:A", 13},
  };
  for (const ScreenCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestWorld world(WorldOptions{.keys = c.keys});
    EditResult result = Edit(world, c.field, c.text);
    // Running out of keys is the expected end here; it freezes the field as it was while being
    // edited, before any final write.
    EXPECT_EQ(result.exit_code, kExitScriptRanOut);
    EXPECT_EQ(world.RowText(c.field.row), c.row_text);
    EXPECT_EQ(world.console().Screen().ScreenCursorColumn(), c.cursor_column);
    EXPECT_EQ(world.console().Screen().ScreenCursorRow(), c.field.row);
  }
}

TEST(LineEditorTest, FinalWriteShowsTheWholeTextWithoutUnderscores) {
  TestWorld world(WorldOptions{.keys = "<End> \"D\" <Return>"});
  // Fills columns 12 to 14. The final "ABCD" starts at column 10 and ends at 13, so it replaces
  // "x" and "y" and leaves "z".
  world.console().MoveCursor(12, 17);
  world.console().Write("xyz");
  EditResult result = Edit(world, kDriveField, "ABC");
  EXPECT_EQ(result.text, "ABCD");
  // The text covers what stood right of the field; what lies beyond it stays.
  EXPECT_EQ(world.RowText(17), "Laufwerk:ABCDz");
}

TEST(LineEditorTest, FinalWriteLeavesUnderscoresRightOfAShorterText) {
  TestWorld world(WorldOptions{.keys = "<Del> <Del> <Return>"});
  EditResult result = Edit(world, kPathField, "abc");
  EXPECT_EQ(result.text, "c");
  // The final write puts down the text alone and clears nothing behind it: of the 74 columns "c"
  // takes one, and 73 underscores remain.
  EXPECT_EQ(world.RowText(3), "Pfad:c" + std::string(73, '_'));
}

}  // namespace
}  // namespace einricht

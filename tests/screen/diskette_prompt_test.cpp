// The diskette prompt against real drive directories and the key script: when it asks, how it
// answers the keys, and the drive picture cell for cell in its frames.
#include "screen/diskette_prompt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "installer/wait_watcher.h"
#include "platform/host/host_bios.h"
#include "platform/text/cp437.h"
#include "shared/program_state.h"
#include "support/test_world.h"

namespace einricht {
namespace {

using testing::TestWorld;
using testing::WaitMoment;
using testing::WaitWatcher;
using testing::WorldOptions;

// Takes a whole string as the piece because a box-drawing character is several bytes in UTF-8,
// which the fill constructor of std::string cannot repeat.
std::string Repeat(std::string_view piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

std::string Blanks(int count) {
  return std::string(static_cast<std::size_t>(count), ' ');
}

// The empty drive as it stands at rows 3 to 9, columns 1 to 52.
const std::vector<std::string>& DrivePicture() {
  // Built at the first call and kept, so the reference handed out stays valid. Screen row r of the
  // prompt is element r - 3, and each element is 52 characters wide.
  static const std::vector<std::string> rows = {
      "┌" + Repeat("─", 50) + "┐",
      "│" + Blanks(4) + "▄▄" + Blanks(14) + "┌" + Repeat("─", 11) + "┐" + Blanks(3) + "╔╗" +
          Blanks(12) + "│",
      "│" + Blanks(20) + "│" + Blanks(11) + "│" + Blanks(3) + "╚╩════╛" + Blanks(7) + "│",
      "│ " + Repeat("═", 19) + "╪" + Repeat("═", 11) + "╪" + Repeat("═", 16) + " │",
      "│" + Blanks(20) + "│" + Blanks(11) + "│" + Blanks(6) + "▲" + Blanks(10) + "│",
      "│" + Blanks(20) + "└" + Repeat("─", 11) + "┘" + Blanks(4) + "◄─┘" + Blanks(10) + "│",
      "└" + Repeat("─", 50) + "┘",
  };
  return rows;
}

// Row m of the diskette, 1 at the top.
std::string DisketteRow(int m) {
  // Every form of a row is 48 characters wide, here 22 + 5 + 21, so it fills columns 3 to 50
  // between the drive's edges. The tests use rows 1 to 13.
  if (m <= 4) return Repeat("░", 22) + Repeat("▓", 5) + Repeat("░", 21);
  if (m >= 7 && m <= 10) return Repeat("░", 20) + Blanks(9) + Repeat("░", 19);
  return Repeat("░", 48);
}

std::string Trimmed(std::string text) {
  // For a text of blanks only the search gives npos, and npos + 1 wraps to 0, so the whole text is
  // erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// A row of a page as UTF-8 with every glyph shown (trailing blanks trimmed).
std::string RowOf(const Page& cells, int row) {
  std::string text;
  for (int column = 1; column <= kScreenColumns; ++column) {
    // Rows and columns count from 1 while the page is a flat array from 0, row after row: row 6,
    // column 1 is cell 5 * kScreenColumns.
    AppendUtf8(text, Cp437ToUnicode(cells[(row - 1) * kScreenColumns + column - 1].character));
  }
  return Trimmed(text);
}

int Count(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

// Puts the label file into the drive just before the n-th key is read.
class DisketteInserter : public WaitWatcher {
 public:
  // Puts itself in front of the world's console, so the prompt's key reads pass through AwaitKey
  // below. It must be declared after the world, so that it is destroyed first and its destructor
  // can still reach the world's console.
  DisketteInserter(TestWorld& world, int at_key, std::string label_file)
      : WaitWatcher(world.console()), world_(world), at_key_(at_key), file_(label_file) {
    platform.console = this;
  }
  // Without this, platform.console would point to a destroyed object for the rest of the test.
  ~DisketteInserter() override { platform.console = &world_.console(); }
  std::uint8_t AwaitKey() override {
    // The count goes up before the comparison, so 1 means the first key and 0 never matches, which
    // leaves the drive empty. The file is written before the key is handed on, so the prompt finds
    // it when it looks after the key.
    if (++keys_ == at_key_) world_.WriteFile('A', file_, "");
    return WaitWatcher::AwaitKey();
  }

 private:
  TestWorld& world_;
  int at_key_;
  std::string file_;
  int keys_ = 0;
};

TEST(PromptForDisketteTest, DisketteAlreadyInShowsNothingAndReadsNoKey) {
  TestWorld world;  // no keys: a read would end the run with 65
  world.WriteFile('A', "SYSTEM", "");
  // A shape other than the expected one is set first, so the checks at the end show that the
  // prompt sets the cursor even when it has nothing to ask.
  platform.bios->SetCursorShape({0x20, 0});
  bool answer = false;
  EXPECT_EQ(world.Run([&] { answer = PromptForDiskette('A', "SYSTEM"); }), std::nullopt);
  EXPECT_TRUE(answer);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(world.RowText(row), "") << "row " << row;
  EXPECT_TRUE(world.TraceLines().empty());
  EXPECT_TRUE(world.console().Screen().CursorVisible());
  EXPECT_EQ(world.console().Screen().Shape(), SavedCursorShape);
}

// Each of the three keys answers one prompt. The drive stays empty, so even the cancelling Ctrl-X
// rings and waits before the answer false comes back.
TEST(PromptForDisketteTest, WrongDisketteRingsAndAsksAgainUntilCancelled) {
  TestWorld world(WorldOptions{.keys = "<Return> \"x\" <Ctrl-X>"});
  bool answer = true;
  EXPECT_EQ(world.Run([&] { answer = PromptForDiskette('A', "SYSTEM"); }), std::nullopt);
  EXPECT_FALSE(answer);
  // One round in the trace: 14 animation frames of 80 ms, the bell, then the 2000 ms the message
  // stands. Comparing the full trace, three rounds of 16 lines, fixes the order as well as the
  // counts.
  std::vector<std::string> one_prompt(14, "wait 80");
  one_prompt.push_back("bell");
  one_prompt.push_back("wait 2000");
  std::vector<std::string> expected;
  for (int i = 0; i < 3; ++i) expected.insert(expected.end(), one_prompt.begin(), one_prompt.end());
  EXPECT_EQ(world.TraceLines(), expected);
  EXPECT_EQ(world.RowText(24), "Falsche Diskette eingelegt!");
  EXPECT_EQ(world.Foreground(1, 24), kYellow);
  EXPECT_TRUE(world.console().Screen().CursorVisible());
}

TEST(PromptForDisketteTest, CancelKeysAnswerFalseWhateverTheDiskette) {
  struct Case {
    const char* keys;
    bool insert_before_key;  // the right diskette is in when the key is read
    int bells;
  };
  // The diskette decides only whether the bell rings and the message appears; a cancel key gives
  // false in both cases.
  const Case cases[] = {
      {"<Ctrl-C>", true, 0},
      {"<Ctrl-X>", true, 0},
      {"<Ctrl-C>", false, 1},
      {"<Ctrl-X>", false, 1},
  };
  for (const Case& c : cases) {
    TestWorld world(WorldOptions{.keys = c.keys});
    // Key number 0 is never reached, so in the last two cases nothing is inserted.
    DisketteInserter inserter(world, c.insert_before_key ? 1 : 0, "SYSTEM");
    bool answer = true;
    EXPECT_EQ(world.Run([&] { answer = PromptForDiskette('A', "SYSTEM"); }), std::nullopt)
        << c.keys;
    EXPECT_FALSE(answer) << c.keys;
    EXPECT_EQ(Count(world.TraceLines(), "bell"), c.bells) << c.keys;
    EXPECT_EQ(Count(world.TraceLines(), "wait 2000"), c.bells) << c.keys;
    EXPECT_EQ(world.RowText(24), c.bells ? "Falsche Diskette eingelegt!" : "") << c.keys;
  }
}

TEST(PromptForDisketteTest, RightDisketteAndAnOrdinaryKeyAnswerTrue) {
  TestWorld world(WorldOptions{.keys = "<Return>"});
  // The drive is still empty when the prompt first looks, so it has to ask; the file is there by
  // the time the key arrives.
  DisketteInserter inserter(world, 1, "SYSTEM");
  bool answer = false;
  EXPECT_EQ(world.Run([&] { answer = PromptForDiskette('A', "SYSTEM"); }), std::nullopt);
  EXPECT_TRUE(answer);
  EXPECT_EQ(Count(world.TraceLines(), "bell"), 0);
  EXPECT_EQ(world.RowText(1), "Bitte legen Sie Diskette SYSTEM in das Diskettenlaufwerk A.");
}

TEST(PromptForDisketteTest, DisketteInsertedDuringTheWaitEndsThePrompt) {
  // A single key: if the prompt asked a second time, the script would run out and Run would report
  // an exit code.
  TestWorld world(WorldOptions{.keys = "<Return>"});
  // Inserted once the bell has rung: the test after the wait finds it.
  class InsertOnLongWait : public WaitWatcher {
   public:
    explicit InsertOnLongWait(TestWorld& world) : WaitWatcher(world.console()), world_(world) {
      platform.console = this;
    }
    ~InsertOnLongWait() override { platform.console = &world_.console(); }
    void Pause(int milliseconds) override {
      // The length tells the waits apart: frames last 80 ms, and only the wait after the bell
      // lasts 2000. The file is written before the pause is passed on, so it is in place when the
      // wait ends.
      if (milliseconds == 2000) world_.WriteFile('A', "SYSTEM", "");
      WaitWatcher::Pause(milliseconds);
    }

   private:
    TestWorld& world_;
  } inserter(world);
  bool answer = false;
  EXPECT_EQ(world.Run([&] { answer = PromptForDiskette('A', "SYSTEM"); }), std::nullopt);
  EXPECT_TRUE(answer);
  EXPECT_EQ(Count(world.TraceLines(), "bell"), 1);
  // One animation's worth of frames, so the prompt was not drawn again after the diskette was
  // found.
  EXPECT_EQ(Count(world.TraceLines(), "wait 80"), 14);
}

// F1 arrives as two codes, a zero and then the key's own, and the prompt reads one code at a time.
// Each code answers a prompt with the drive empty, and Ctrl-X answers the third, hence three bells
// and 3 * 14 frames.
TEST(PromptForDisketteTest, ExtendedKeyAnswersTwoPrompts) {
  TestWorld world(WorldOptions{.keys = "<F1> <Ctrl-X>"});
  bool answer = true;
  EXPECT_EQ(world.Run([&] { answer = PromptForDiskette('A', "SYSTEM"); }), std::nullopt);
  EXPECT_FALSE(answer);
  EXPECT_EQ(Count(world.TraceLines(), "bell"), 3);
  EXPECT_EQ(Count(world.TraceLines(), "wait 80"), 3 * 14);
}

TEST(PromptForDisketteTest, ShowsTheWholeLabelAndLooksForItsFirstEightCharacters) {
  {
    TestWorld world(WorldOptions{.keys = "<Ctrl-X>"});
    world.WriteFile('A', "SYSTEMDISK", "");  // too long for a DOS name: never seen
    // The drive letter is given in lower case and shown in upper case.
    EXPECT_EQ(world.Run([] { PromptForDiskette('a', "SYSTEMDISKETTE"); }), std::nullopt);
    EXPECT_EQ(world.RowText(1),
              "Bitte legen Sie Diskette SYSTEMDISKETTE in das Diskettenlaufwerk A.");
    EXPECT_EQ(world.RowText(2), "Drücken Sie eine beliebige Taste, wenn Sie fertig sind!");
    EXPECT_EQ(world.Foreground(1, 1), kLightGrey);
    EXPECT_EQ(world.Foreground(1, 2), kLightGrey);
  }
  {
    // The label's first eight characters are "SYSTEMDI". With that file present the prompt answers
    // without a key, and this world has none to give.
    TestWorld world;
    world.WriteFile('A', "SYSTEMDI", "");
    bool answer = false;
    EXPECT_EQ(world.Run([&] { answer = PromptForDiskette('a', "SYSTEMDISKETTE"); }), std::nullopt);
    EXPECT_TRUE(answer);
  }
}

TEST(PromptForDisketteTest, LabelsDifferingInCaseNameTheSameFile) {
  TestWorld world;
  world.WriteFile('A', "SYSTEM", "");
  EXPECT_TRUE(DisketteLabelPresent('A', "System"));
  EXPECT_TRUE(DisketteLabelPresent('a', "system"));
  EXPECT_FALSE(DisketteLabelPresent('A', "SYSTEMX"));
  EXPECT_FALSE(DisketteLabelPresent('Q', "SYSTEM"));  // a drive that is not there
}

TEST(PromptForDisketteTest, DriveBOnASingleDriveMachineIsNeverFound) {
  TestWorld world(WorldOptions{.keys = "<Return> <Ctrl-X>", .map_b = true});
  world.WriteFile('B', "SYSTEM", "");
  // Reports a single drive, unlike the world's own, while drive B stays mapped and holds the right
  // file. So the refusal can only come from the drive count, not from a missing file.
  HostBios one_drive(world.console().Screen(), 1, false);
  platform.bios = &one_drive;
  bool answer = true;
  EXPECT_EQ(world.Run([&] { answer = PromptForDiskette('B', "SYSTEM"); }), std::nullopt);
  // Put back before the last check, which needs both drives, and before one_drive goes out of
  // scope.
  platform.bios = &world.bios();
  EXPECT_FALSE(answer);
  // Return and Ctrl-X each end one round without a diskette being found.
  EXPECT_EQ(Count(world.TraceLines(), "bell"), 2);
  EXPECT_TRUE(DisketteLabelPresent('B', "SYSTEM"));  // with both drives it is there
}

TEST(AnimateDisketteTest, FramesAndTheFinishedPictureMatchTheDrawing) {
  TestWorld world(WorldOptions{.keys = "<Ctrl-X>"});
  // Records the page at each wait, which makes every frame open to checks after the run, when the
  // screen itself shows only the finished picture.
  WaitWatcher watcher(world.console());
  platform.console = &watcher;
  EXPECT_EQ(world.Run([] { PromptForDiskette('A', "SYSTEM"); }), std::nullopt);
  // The watcher is destroyed before the world, so the pointer must not stay on it.
  platform.console = &world.console();

  // 14 frames of 80 ms, then the wrong-diskette wait.
  ASSERT_EQ(watcher.moments.size(), 15u);
  for (int i = 0; i < 14; ++i) EXPECT_EQ(watcher.moments[i].milliseconds, 80) << "frame " << i;
  const std::vector<std::string>& drive = DrivePicture();

  // The first frame: the whole diskette above the slot, over the drive's front.
  const WaitMoment& first = watcher.moments[0];
  for (int row = 3; row <= 5; ++row) EXPECT_EQ(RowOf(first.cells, row), drive[row - 3]) << row;
  // From here down the diskette covers the drive: its 48 characters replace columns 3 to 50, and
  // the drive's edge remains in columns 1, 2, 51 and 52.
  EXPECT_EQ(RowOf(first.cells, 6), "│ " + DisketteRow(1) + " │");
  EXPECT_EQ(RowOf(first.cells, 7), "│ " + DisketteRow(2) + " │");
  EXPECT_EQ(RowOf(first.cells, 8), "│ " + DisketteRow(3) + " │");
  EXPECT_EQ(RowOf(first.cells, 9), "└─" + DisketteRow(4) + "─┘");
  // Screen row r shows diskette row r - 5, so row 18 holds row 13, the last one.
  for (int row = 10; row <= 18; ++row)
    EXPECT_EQ(RowOf(first.cells, row), Trimmed("  " + DisketteRow(row - 5))) << row;
  EXPECT_EQ(RowOf(first.cells, 19), "");

  // The second frame: one row less is out; the row below the diskette is blank again.
  const WaitMoment& second = watcher.moments[1];
  // Each frame moves the diskette up by one: row r now shows diskette row r - 4, so row 17 holds
  // the last one and row 18 must be cleared, or a copy of it would be left behind.
  EXPECT_EQ(RowOf(second.cells, 6), "│ " + DisketteRow(2) + " │");
  EXPECT_EQ(RowOf(second.cells, 17), Trimmed("  " + DisketteRow(13)));
  EXPECT_EQ(RowOf(second.cells, 18), "");

  // The last frame: the diskette is in, the slot row is blanked, the front drawn anew.
  const WaitMoment& last = watcher.moments[13];
  // After 13 steps none of the 13 rows is left outside. The slot row is still blank here; its line
  // is back only in the finished picture below, so it is drawn after this frame.
  EXPECT_EQ(RowOf(last.cells, 6), "│" + Blanks(50) + "│");
  for (int row = 7; row <= 9; ++row) EXPECT_EQ(RowOf(last.cells, row), drive[row - 3]) << row;
  for (int row = 10; row <= 19; ++row) EXPECT_EQ(RowOf(last.cells, row), "") << row;

  // The finished picture, characters and colours.
  for (int row = 3; row <= 9; ++row) EXPECT_EQ(world.RowText(row), drive[row - 3]) << row;
  for (int row = 10; row <= 19; ++row) EXPECT_EQ(world.RowText(row), "") << row;
  for (int row = 3; row <= 9; ++row) {
    for (int column = 1; column <= 52; ++column) {
      // White unless one of the two exceptions applies: the pair of half blocks at columns 6 and 7
      // of row 4, and the arrow, whose tip is at column 41 of row 7 and whose lower part takes
      // columns 39 to 41 of row 8.
      int colour = kWhite;
      if (row == 4 && (column == 6 || column == 7)) colour = kLightRed;
      if ((row == 7 && column == 41) || (row == 8 && column >= 39 && column <= 41)) colour = kBrown;
      EXPECT_EQ(world.Foreground(column, row), colour) << column << "," << row;
      EXPECT_EQ(world.Background(column, row), kBlack) << column << "," << row;
    }
  }
}

TEST(AnimateDisketteTest, DrawsAtAnyPlaceInWhite) {
  TestWorld world;
  // A colour the drawing does not use, so the white found at the end must have been set by
  // AnimateDiskette.
  platform.console->SetTextColour(kGreen);
  AnimateDiskette(10, 5);
  const std::vector<std::string>& drive = DrivePicture();
  // The position is that of the top left corner: column 10 puts nine blanks before each row, and
  // row 5 is the picture's first.
  for (int row = 5; row <= 11; ++row)
    EXPECT_EQ(world.RowText(row), Blanks(9) + drive[row - 5]) << row;
  // The half blocks again, shifted by 9 columns and 2 rows: column 6 becomes 15 and row 4 becomes
  // 6.
  EXPECT_EQ(world.Foreground(15, 6), kLightRed);
  EXPECT_EQ(world.Foreground(11, 5), kWhite);
  // The low four bits hold the text colour. White is left set afterwards; the caller's green is
  // not restored.
  EXPECT_EQ(world.console().Screen().Attribute() & 0x0F, kWhite);
}

}  // namespace
}  // namespace einricht

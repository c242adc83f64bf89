// The welcome box: its place and colours while it waits with the cursor hidden, and the shape
// found at start kept for every later restore.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installer/entry.h"
#include "installer/wait_watcher.h"
#include "services/endings.h"
#include "shared/cursor.h"
#include "support/test_world.h"

namespace einricht {
namespace {

using testing::TestWorld;
using testing::WaitMoment;
using testing::WaitWatcher;

// The low four bits of the attribute are the text colour: 0x1E gives 14.
int Foreground(const Cell& cell) {
  return cell.attribute & 0x0F;
}
// The high four bits are the background: 0x1E gives 1.
int Background(const Cell& cell) {
  return cell.attribute >> 4;
}

void ExpectWelcomeBox(const WaitMoment& moment) {
  EXPECT_EQ(moment.milliseconds, 2000);
  EXPECT_FALSE(moment.cursor_visible);
  // 22 blanks put the left edge of the frame in column 23.
  const std::string indent(22, ' ');
  EXPECT_EQ(moment.RowText(10), indent + "┌───────────────────────────────┐");
  EXPECT_EQ(moment.RowText(11), indent + "│  Willkommen zur Installation  │");
  EXPECT_EQ(moment.RowText(12), indent + "│             von               │");
  EXPECT_EQ(moment.RowText(13), indent + "│            TALVEK             │");
  EXPECT_EQ(moment.RowText(14), indent + "└───────────────────────────────┘");
  for (int row = 10; row <= 14; ++row) {
    for (int column = 23; column < 23 + 33; ++column) {
      // The frame is in column 23 and twelve blanks follow, so the six letters take columns 36 to
      // 41. They alone are yellow.
      const bool product_word = row == 13 && column >= 36 && column < 42;
      EXPECT_EQ(Foreground(moment.At(column, row)), product_word ? kYellow : kWhite)
          << "column " << column << " row " << row;
      EXPECT_EQ(Background(moment.At(column, row)), kBlack)
          << "column " << column << " row " << row;
    }
  }
}

// Installs the watcher over the world's console for the test's lifetime.
struct WatchedWorld {
  // Must stand before the watcher, which is built from this world's console.
  TestWorld world;
  WaitWatcher watcher{world.console()};
  WatchedWorld() { platform.console = &watcher; }
  // Runs before the members are destroyed, so the global pointer does not outlast the watcher.
  ~WatchedWorld() { platform.console = &world.console(); }
};

TEST(WelcomeBoxTest, StandsAtColumn23WhileItWaitsWithTheCursorHidden) {
  WatchedWorld w;
  w.world.bios().SetCursorShape({5, 7});

  // No exit code: the box returns to its caller after the wait.
  EXPECT_EQ(w.world.Run(ShowWelcomeBox), std::nullopt);

  ASSERT_EQ(w.watcher.moments.size(), 1u);
  ExpectWelcomeBox(w.watcher.moments[0]);
  // The shape is back once the box returns, while the box itself stays on the screen.
  EXPECT_EQ(w.world.bios().ReadCursorShape(), (CursorShape{5, 7}));
  EXPECT_EQ(w.world.RowText(13), std::string(22, ' ') + "│            TALVEK             │");
}

TEST(WelcomeBoxTest, StartUpClearsToWhiteOnBlackAndShowsTheBoxFirst) {
  WatchedWorld w;
  // Leaves foreign colours and text behind, so the first moment can only be right if the start
  // clears the screen itself.
  platform.console->SetBackground(kBlue);
  platform.console->SetTextColour(kGreen);
  platform.console->Write("alt");

  EXPECT_TRUE(w.world.Run([] { RunSetup(); }).has_value());

  ASSERT_FALSE(w.watcher.moments.empty());
  const WaitMoment& first = w.watcher.moments[0];
  ExpectWelcomeBox(first);
  EXPECT_EQ(first.RowText(1), "");
  EXPECT_EQ(Background(first.At(1, 1)), kBlack);
  EXPECT_EQ(Background(first.At(80, 25)), kBlack);
  ASSERT_FALSE(w.world.TraceLines().empty());
  // Nothing is traced before the wait of the box.
  EXPECT_EQ(w.world.TraceLines().front(), "wait 2000");
}

// The second box starts with the cursor already hidden. If it took that hidden state for the shape
// to restore, the end of the program would bring it back instead of {1, 12}.
TEST(WelcomeBoxTest, ShownAgainWhileHiddenKeepsTheShapeFoundAtStart) {
  TestWorld world;
  world.bios().SetCursorShape({1, 12});
  const auto exit_code = world.Run([] {
    ShowWelcomeBox();
    HideCursor();
    ShowWelcomeBox();
    EndProgram();
  });
  EXPECT_EQ(exit_code, kExitFinished);
  EXPECT_EQ(world.bios().ReadCursorShape(), (CursorShape{1, 12}));
}

}  // namespace
}  // namespace einricht

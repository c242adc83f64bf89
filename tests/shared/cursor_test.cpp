// The cursor shape: saved from the BIOS, hidden with bit 5, restored to what was saved.
#include "shared/cursor.h"

#include <gtest/gtest.h>

#include "support/test_world.h"

namespace einricht {
namespace {

using testing::TestWorld;

TEST(CursorTest, HideAndRestoreTheSavedShape) {
  TestWorld world;
  world.bios().SetCursorShape({2, 11});
  SaveCursorShape();
  EXPECT_TRUE(CursorShapeSaved);

  HideCursor();
  EXPECT_EQ(world.bios().ReadCursorShape(), (CursorShape{0x61, 0}));
  EXPECT_FALSE(world.console().Screen().CursorVisible());

  RestoreCursorShape();
  EXPECT_EQ(world.bios().ReadCursorShape(), (CursorShape{2, 11}));
  EXPECT_TRUE(world.console().Screen().CursorVisible());
}

}  // namespace
}  // namespace einricht

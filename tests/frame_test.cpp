// The frames the desktop machine starts with: as Frame{} builds them, however the heap serves them.
#include <gtest/gtest.h>

#include <memory>

#include "pc/machine.h"

namespace zorbik {
namespace {

void ExpectAsBuilt(const Frame& frame, int round) {
  const auto built = std::make_unique<Frame>();
  EXPECT_EQ(frame.graphics, built->graphics) << "round " << round;
  EXPECT_TRUE(frame.pixels == built->pixels) << "round " << round;
  EXPECT_TRUE(frame.cells == built->cells) << "round " << round;
  EXPECT_EQ(frame.cursorColumn, built->cursorColumn) << "round " << round;
  EXPECT_EQ(frame.cursorRow, built->cursorRow) << "round " << round;
  EXPECT_EQ(frame.cursorVisible, built->cursorVisible) << "round " << round;
}

TEST(BlankFrame, StartsAsABuiltFrameEvenInMemoryUsedBefore) {
  // Each round leaves its frame written all over; the heap hands such memory out again once a
  // block of this size has been given back.
  for (int round = 0; round < 4; ++round) {
    BlankFrame frame = NewBlankFrame();
    ASSERT_NE(frame, nullptr);
    ExpectAsBuilt(*frame, round);
    frame->graphics = true;
    frame->pixels.fill(0xAB);
    frame->cells.fill(0xCD);
    frame->cursorColumn = 80;
    frame->cursorRow = 25;
    frame->cursorVisible = false;
  }
}

}  // namespace
}  // namespace zorbik

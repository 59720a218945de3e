// The window's icon is the game's picture: the blue frame round the red field, with a capture
// and a meanie's fan in it, on a transparent margin.
#include "desktop/window_icon.h"

#include <gtest/gtest.h>

#include <set>

namespace zorbik {
namespace {

uint32_t At(const IconImage& icon, int x, int y) {
  return icon.argb[y * icon.width + x];
}

TEST(WindowIcon, IsTheFrameRoundTheFieldWithACaptureAndAFan) {
  const IconImage icon = WindowIcon();
  ASSERT_EQ(icon.width, 64);
  ASSERT_EQ(icon.height, 64);
  constexpr uint32_t kBlue = 0xff0000aa, kRed = 0xffaa0000, kYellow = 0xffffff55;
  EXPECT_EQ(At(icon, 0, 0) >> 24, 0u) << "the corner is see-through";
  EXPECT_EQ(At(icon, 32, 4), kBlue) << "the top of the frame";
  EXPECT_EQ(At(icon, 4, 32), kBlue) << "the left of the frame";
  EXPECT_EQ(At(icon, 59, 59), kBlue) << "the bottom right of the frame";
  EXPECT_EQ(At(icon, 40, 50), kRed) << "the unclaimed field";
  EXPECT_EQ(At(icon, 14, 50), kYellow) << "the capture in the bottom left";
  // The fan: many colours other than the frame's, the field's and the capture's in the top right.
  std::set<uint32_t> fan;
  for (int y = 8; y < 40; ++y) {
    for (int x = 28; x < 56; ++x) fan.insert(At(icon, x, y));
  }
  for (uint32_t c : {kBlue, kRed, kYellow}) fan.erase(c);
  EXPECT_GE(fan.size(), 6u);
}

}  // namespace
}  // namespace zorbik

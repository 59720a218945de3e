// The speed calibration: its picture, the sweeping hand, the measurement and the delay unit.
#include "timing/calibration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "flow/flow.h"
#include "game_fixture.h"
#include "pc/palette.h"
#include "temp_cwd.h"
#include "timing/timer.h"

namespace zorbik {
namespace {

// White under the LightGray hand in Xor.
constexpr int kDarkGray = DarkGray;

// A chip on which every interval lasts the given time, whatever the machine's clock did.
class FixedIntervalChip : public TimerChip {
 public:
  explicit FixedIntervalChip(int64_t micros) : micros_(micros) {}
  int restarts = 0;

  void RestartChannel0() override { ++restarts; }
  uint16_t ReadTickCount() override { return kStartTick; }
  TimerLatch LatchCount() override {
    const int64_t ticks = micros_ / 54925;
    const int64_t counts = std::llround(static_cast<double>(micros_ % 54925) * 10000.0 / 8381.0);
    return {static_cast<uint16_t>(65535 - counts), static_cast<uint16_t>(kStartTick + ticks)};
  }

 private:
  static constexpr uint16_t kStartTick = 65500;  // close to wrapping
  int64_t micros_;
};

int CountPixels(const std::array<uint8_t, kSurfaceWidth * kSurfaceHeight>& pixels, int colour) {
  return static_cast<int>(std::count(pixels.begin(), pixels.end(), colour));
}

struct UnitCase {
  int64_t milliseconds;
  int16_t delayUnit;
};

TEST(SpeedCalibration, DelayUnitIsTheRoundedRatioToSevenAndAHalfSeconds) {
  const UnitCase cases[] = {
      {6400, 1},             // 1.17
      {5000, 2},             // 1.5 rounds up
      {3000, 3},             // 2.5 rounds up
      {15000, 1},            // 0.5 rounds up
      {15001, 0},            // just under a half: every scaled pause vanishes
      {20000, 0}, {900, 8},  // 8.33: waits that ran far too short
  };
  for (const UnitCase& c : cases) {
    SCOPED_TRACE(c.milliseconds);
    GameFixture f;
    FixedIntervalChip chip(c.milliseconds * 1000);
    f.game.timerChip = &chip;
    f.game.DelayUnit = 1;
    SpeedCalibration(f.game);

    uint16_t us = 0, ms = 0, s = 0;
    TimerRead(f.game, us, ms, s);
    ASSERT_EQ(s * 1000 + ms, c.milliseconds) << "the chip reports the intended time";
    EXPECT_EQ(chip.restarts, 1);
    EXPECT_EQ(f.game.DelayUnit, c.delayUnit);
    EXPECT_TRUE(f.game.Calibrated);
  }
}

TEST(SpeedCalibration, TheMicrosecondsDoNotCount) {
  EXPECT_EQ(DelayUnitFor(5, 0), 2);
  EXPECT_EQ(DelayUnitFor(15, 0), 1);
  EXPECT_EQ(DelayUnitFor(3, 1), 2);  // 2.4992
  EXPECT_EQ(DelayUnitFor(0, 0), 32767) << "a clock that saw nothing gives the largest unit";
}

TEST(SpeedCalibration, SixtyFourFixedWaitsMeasureAsOneUnitHere) {
  GameFixture f;
  f.game.DelayUnit = 7;  // the waits must not scale with an old unit
  TimerResetAndMeasure(f.game);
  const int64_t waitsBefore = f.machine.WaitCount();
  const int64_t msBefore = f.machine.TotalWaitMs();
  SpeedCalibration(f.game);
  EXPECT_EQ(f.machine.WaitCount() - waitsBefore, 64);
  EXPECT_EQ(f.machine.TotalWaitMs() - msBefore, 6400);
  EXPECT_EQ(f.game.Timer.Seconds, 6);
  EXPECT_GE(f.game.Timer.Milliseconds, 399);
  EXPECT_EQ(f.game.DelayUnit, 1);
  EXPECT_TRUE(f.game.Calibrated);
  EXPECT_TRUE(f.surface.GraphicsShown());
  EXPECT_TRUE(f.machine.Tones().empty()) << "the calibration is silent";
}

TEST(SpeedCalibration, DrawsTheStopwatch) {
  GameFixture f;
  DrawStopwatch(f.game);
  const Surface& s = f.surface;
  EXPECT_EQ(s.Pixel(5, 5), Blue);
  EXPECT_EQ(s.Pixel(634, 344), Blue);
  EXPECT_EQ(s.Pixel(325, 160), White) << "the pin is an outline on the white dial";
  EXPECT_EQ(s.Pixel(328, 160), Black) << "the centre pin";
  EXPECT_EQ(s.Pixel(300, 150), White);
  EXPECT_EQ(s.Pixel(405, 160), Red) << "the dial's rim";
  EXPECT_EQ(s.Pixel(245, 160), Red);
  // The hour marks, three pixels thick.
  for (int y = 159; y <= 161; ++y) {
    EXPECT_EQ(s.Pixel(392, y), Black);
    EXPECT_EQ(s.Pixel(257, y), Black);
  }
  for (int x = 324; x <= 326; ++x) {
    EXPECT_EQ(s.Pixel(x, 108), Black);
    EXPECT_EQ(s.Pixel(x, 212), Black);
  }
  // The shadow's right and lower rim: dots of LightGray on Black, outside the dial.
  int gray = 0;
  for (int y = 156; y <= 167; ++y) {
    for (int x = 406; x <= 413; ++x) {
      const int p = s.Pixel(x, y);
      EXPECT_TRUE(p == LightGray || p == Black) << x << "," << y << " is " << p;
      gray += p == LightGray ? 1 : 0;
    }
  }
  EXPECT_GE(gray, 10);
  for (int x = 330; x <= 345; ++x) {
    EXPECT_EQ(s.Pixel(x, 223), Black) << x;
    EXPECT_EQ(s.Pixel(x, 228), Blue) << x;
  }
  // No shadow shows on the upper left of the dial.
  EXPECT_EQ(s.Pixel(262, 110), Blue);
  EXPECT_EQ(s.Pixel(325, 97), Blue);
  EXPECT_EQ(s.Pixel(325, 99), White);

  auto countIn = [&](int x1, int y1, int x2, int y2, int colour) {
    int n = 0;
    for (int y = y1; y <= y2; ++y) {
      for (int x = x1; x <= x2; ++x) n += s.Pixel(x, y) == colour ? 1 : 0;
    }
    return n;
  };
  // The word on the dial, black on white in the 8x8 face, and no other.
  Surface word;
  word.ResetState();
  word.SetFont(FontBitmap, Horizontal, 1);
  word.SetColour(White);
  word.DrawText(305, 180, "ZORBK");
  int wrong = 0, letters = 0;
  for (int y = 180; y < 188; ++y) {
    for (int x = 305; x < 345; ++x) {
      const bool ink = word.Pixel(x, y) != Black;
      letters += ink ? 1 : 0;
      wrong += s.Pixel(x, y) == (ink ? Black : White) ? 0 : 1;
    }
  }
  EXPECT_GT(letters, 60);
  EXPECT_EQ(wrong, 0) << "ZORBK";
  EXPECT_GT(countIn(220, 55, 430, 90, Red), 50) << "P L E A S E  W A I T";
  EXPECT_GT(countIn(222, 56, 432, 91, Black), 50) << "its shadow";
  EXPECT_GT(countIn(150, 240, 500, 275, Red), 50) << "C A L C U L A T I N G  S P E E D";
}

TEST(SpeedCalibration, TheHandLeavesTheDialAsItWas) {
  GameFixture plain;
  DrawStopwatch(plain.game);

  GameFixture f;
  SpeedCalibration(f.game);
  EXPECT_TRUE(f.surface.Pixels() == plain.surface.Pixels());
  EXPECT_EQ(CountPixels(f.surface.Pixels(), kDarkGray), 0);

  // The frame shown at the last wait holds the second sweep's hands.
  const Frame& shown = f.machine.LastFrame();
  ASSERT_TRUE(shown.graphics);
  auto at = [&](int x, int y) { return shown.pixels[static_cast<std::size_t>(y) * 640 + x]; };
  EXPECT_EQ(at(298, 110), kDarkGray) << "the sweeping hand's last end";
  EXPECT_EQ(at(355, 139), kDarkGray) << "the second sweep's short hand";
  EXPECT_EQ(at(325, 130), White) << "the first sweep's short hand is gone";
  EXPECT_GT(CountPixels(shown.pixels, kDarkGray), 100);
}

// The sweeping hand is a thin line, unlike the short hand's three pixels: in the last frame shown,
// the hand to (298, 110) covers exactly the pixels of a one-pixel line there.
TEST(SpeedCalibration, TheSweepingHandIsOnePixelWide) {
  GameFixture f;
  SpeedCalibration(f.game);
  const Frame& shown = f.machine.LastFrame();
  ASSERT_TRUE(shown.graphics);

  Surface thin;
  thin.ResetState();
  thin.SetColour(White);
  thin.DrawLine(325, 160, 298, 110);
  // Above the pin and left of the short hand, only the sweeping hand darkens the dial.
  int hand = 0, wrong = 0;
  for (int y = 110; y <= 152; ++y) {
    for (int x = 280; x <= 323; ++x) {
      const bool onLine = thin.Pixel(x, y) == White;
      const bool dark = shown.pixels[static_cast<std::size_t>(y) * kSurfaceWidth + x] == kDarkGray;
      hand += dark ? 1 : 0;
      wrong += onLine == dark ? 0 : 1;
    }
  }
  EXPECT_GT(hand, 40);
  EXPECT_EQ(wrong, 0) << "pixels where the hand and a one-pixel line differ";
}

// The opening of a game measures the machine only while it has not been measured.
TEST(SpeedCalibration, RunsForTheFirstGameOnly) {
  for (const bool calibrated : {false, true}) {
    SCOPED_TRACE(calibrated ? "already calibrated" : "first game");
    GameFixture f;
    FixedIntervalChip chip(5'000'000);
    f.game.timerChip = &chip;
    f.game.Calibrated = calibrated;
    f.game.DelayUnit = 1;
    f.machine.TypeText("BOB\r5\rY\r1\r");
    OpenGame(f.game);
    EXPECT_EQ(chip.restarts, calibrated ? 0 : 1);
    EXPECT_EQ(f.game.DelayUnit, calibrated ? 1 : 2);
    EXPECT_TRUE(f.game.Calibrated);
  }
}

// A whole run: the first game is measured, the games started again from the play-again menu
// (with the same options, then with changed ones) are not.
TEST(SpeedCalibration, ASecondGameShowsNoStopwatch) {
  TempCwd cwd;  // the score file the run creates lands here
  GameFixture f;
  FixedIntervalChip chip(5'000'000);
  f.game.timerChip = &chip;
  f.machine.Type({' '});
  f.machine.TypeText("BOB\r5\rY\r1\r");
  f.machine.Type({27, 'Y', 27, 'R'});
  f.machine.TypeText("7\rN\r2\r");
  f.machine.SetTimeBudget(60'000);
  EXPECT_THROW(RunProgram(f.game), ScriptEnd);
  EXPECT_EQ(f.machine.PendingKeys(), 0u) << "both new games were started";
  EXPECT_EQ(f.game.SpeedSetting, 7);
  // Two overhead measurements at start-up and one calibration.
  EXPECT_EQ(chip.restarts, 3);
  EXPECT_EQ(f.game.DelayUnit, 2);
  EXPECT_TRUE(f.surface.GraphicsShown());
}

}  // namespace
}  // namespace zorbik

#include "desktop/present_pacer.h"

#include <gtest/gtest.h>

#include <string>

namespace zorbik {
namespace {

constexpr int64_t kInterval = 16'667;
constexpr int64_t kQuiet = 1'000'000;

PacerLook At(int64_t rawUs, int64_t gameUs = -1) {
  return PacerLook{.rawUs = rawUs, .gameUs = gameUs < 0 ? rawUs : gameUs, .frameValid = true};
}

TEST(PhasesTest, BlinkTurnsEverySixteenRefreshesAndTheCursorEveryEight) {
  EXPECT_EQ(PhasesAt(0), (Phases{true, true}));
  EXPECT_EQ(PhasesAt(RefreshStartUs(8) - 1), (Phases{true, true}));
  EXPECT_EQ(PhasesAt(RefreshStartUs(8)), (Phases{true, false}));
  EXPECT_EQ(PhasesAt(RefreshStartUs(16)), (Phases{false, true}));
  EXPECT_EQ(PhasesAt(RefreshStartUs(24)), (Phases{false, false}));
  EXPECT_EQ(PhasesAt(RefreshStartUs(32)), (Phases{true, true}));
}

TEST(PresentPacerTest, NothingIsDrawnBeforeTheGameShowsAFrame) {
  PresentPacer pacer(kInterval);
  PacerLook look = At(100'000);
  look.frameValid = false;
  const PacerPlan plan = pacer.Plan(look, kQuiet);
  EXPECT_FALSE(plan.present);
  EXPECT_EQ(plan.waitUs, kQuiet);
  EXPECT_TRUE(plan.wakeOnFrame);
}

// The display's pace: a frame taken within a refresh of the last present waits for it, and the
// loop is not woken for the frames published meanwhile.
TEST(PresentPacerTest, PresentsComeAtMostOnceARefresh) {
  struct Case {
    const char* name;
    int64_t sinceLastUs;
    bool present;
    int64_t waitUs;
  };
  const Case cases[] = {
      {"AtOnceAfterARefresh", kInterval, true, 0},
      {"LongAfter", 5 * kInterval, true, 0},
      {"HalfARefreshOn", kInterval / 2, false, kInterval - kInterval / 2},
      {"RightAfter", 1, false, kInterval - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PresentPacer pacer(kInterval);
    pacer.FrameTaken(false);
    pacer.Presented(1'000'000, 1'000'000);
    pacer.FrameTaken(false);
    const PacerPlan plan = pacer.Plan(At(1'000'000 + c.sinceLastUs), kQuiet);
    EXPECT_EQ(plan.present, c.present);
    if (!c.present) {
      EXPECT_EQ(plan.waitUs, c.waitUs);
      EXPECT_FALSE(plan.wakeOnFrame);
    }
  }
}

TEST(PresentPacerTest, AFrameAnsweringAKeyIsPresentedAtOnce) {
  PresentPacer pacer(kInterval);
  pacer.FrameTaken(false);
  pacer.Presented(1'000'000, 1'000'000);
  pacer.FrameTaken(true);
  EXPECT_TRUE(pacer.Plan(At(1'000'500), kQuiet).present);
  pacer.Presented(1'000'500, 1'000'500);
  // The next, not urgent, keeps the pace again from that present on.
  pacer.FrameTaken(false);
  const PacerPlan plan = pacer.Plan(At(1'001'000), kQuiet);
  EXPECT_FALSE(plan.present);
  EXPECT_EQ(plan.waitUs, kInterval - 500);
}

TEST(PresentPacerTest, AfterAFrameOfTheGameTheLoopLooksWhenTheNextPresentIsDue) {
  PresentPacer pacer(kInterval);
  pacer.FrameTaken(false);
  pacer.Presented(1'000'000, 1'000'000);
  PacerPlan plan = pacer.Plan(At(1'004'000), kQuiet);
  EXPECT_FALSE(plan.present);
  EXPECT_FALSE(plan.wakeOnFrame);
  EXPECT_EQ(plan.waitUs, kInterval - 4000);
  // Past it, with nothing new, the game's next frame wakes the loop.
  plan = pacer.Plan(At(1'000'000 + kInterval + 1), kQuiet);
  EXPECT_FALSE(plan.present);
  EXPECT_TRUE(plan.wakeOnFrame);
  EXPECT_EQ(plan.waitUs, kQuiet);
}

TEST(PresentPacerTest, AfterATurnOfTheBlinkAloneTheNextFrameWakesTheLoop) {
  PresentPacer pacer(kInterval);
  pacer.Invalidate();
  pacer.Presented(1'000'000, 1'000'000);
  const PacerPlan plan = pacer.Plan(At(1'004'000), kQuiet);
  EXPECT_TRUE(plan.wakeOnFrame);
}

// A text screen that blinks or shows a cursor turns by itself: the loop wakes for the turn, and
// the turn is a present; in a pause the game's clock stands still and nothing turns.
TEST(PresentPacerTest, BlinkAndCursorTurnsAreWaitedForAndPresented) {
  struct Case {
    const char* name;
    bool blinks, hasCursor, paused;
    int64_t nextTurnRefresh;  // -1: none
  };
  const Case cases[] = {
      {"Cursor", false, true, false, 8},      {"CursorAndBlink", true, true, false, 8},
      {"BlinkAlone", true, false, false, 16}, {"Neither", false, false, false, -1},
      {"Paused", true, true, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PresentPacer pacer(kInterval);
    const int64_t start = RefreshStartUs(320);  // a turn of both
    pacer.FrameTaken(false);
    pacer.Presented(start, start);
    PacerLook look = At(start + 2 * kInterval);
    look.blinks = c.blinks;
    look.hasCursor = c.hasCursor;
    look.paused = c.paused;
    const PacerPlan plan = pacer.Plan(look, kQuiet);
    EXPECT_FALSE(plan.present);
    if (c.nextTurnRefresh < 0) {
      EXPECT_EQ(plan.waitUs, kQuiet);
      continue;
    }
    EXPECT_EQ(plan.waitUs, RefreshStartUs(320 + c.nextTurnRefresh) - look.gameUs);
    look.rawUs = look.gameUs = RefreshStartUs(320 + c.nextTurnRefresh);
    EXPECT_TRUE(pacer.Plan(look, kQuiet).present);
  }
}

TEST(PresentPacerTest, PhasesFollowTheGameClockNotTheDisplays) {
  PresentPacer pacer(kInterval);
  pacer.Invalidate();
  // The game's clock stood still for a while in a pause: its phase is what is shown.
  pacer.Presented(5'000'000, RefreshStartUs(8));
  EXPECT_EQ(pacer.Shown(), (Phases{true, false}));
}

TEST(InputPacerTest, PumpsRideTheWakesExceptForAWhileAfterAnEvent) {
  InputPacer p;
  p.Pumped(0);
  EXPECT_FALSE(p.PumpDue(1000, false));
  EXPECT_TRUE(p.PumpDue(1000, true)) << "Xlib holds events already read";
  EXPECT_TRUE(p.PumpDue(InputPacer::kPumpEveryUs, false));
  // Quiet: the loop sleeps long, a signal wakes it.
  EXPECT_EQ(p.QuietWaitUs(10'000), InputPacer::kQuietWaitUs);
  // An event came: pumps every 200 ms for a second.
  p.ConnectionRead(2'000'000);
  EXPECT_EQ(p.QuietWaitUs(2'050'000), InputPacer::kPumpEveryUs - 50'000);
  EXPECT_EQ(p.QuietWaitUs(2'000'000 + InputPacer::kPumpPaceForUs), InputPacer::kQuietWaitUs);
}

TEST(InputPacerTest, AnOpenControllerIsReadAsOftenAsItAsks) {
  for (const int64_t every : {1000, 5000}) {
    SCOPED_TRACE(every);
    InputPacer p;
    p.SetPolling(every);
    EXPECT_TRUE(p.Polling());
    p.Pumped(5'000'000);
    EXPECT_FALSE(p.PumpDue(5'000'000 + every / 2, false));
    EXPECT_TRUE(p.PumpDue(5'000'000 + every, false));
    EXPECT_EQ(p.QuietWaitUs(5'000'300), every - 300);
    EXPECT_EQ(p.QuietWaitUs(5'010'000), 0);
    p.SetPolling(0);
    EXPECT_FALSE(p.Polling());
    EXPECT_EQ(p.QuietWaitUs(5'010'000), InputPacer::kQuietWaitUs);
  }
}

}  // namespace
}  // namespace zorbik

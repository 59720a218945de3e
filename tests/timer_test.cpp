// The precision timer against a scripted timer chip, and against the machine's own clock.
#include "timing/timer.h"

#include <gtest/gtest.h>

#include <sstream>

#include "game_fixture.h"

namespace zorbik {
namespace {

// A chip whose tick count and latched count the test sets by hand.
class ScriptedChip : public TimerChip {
 public:
  uint16_t tick = 0;
  uint16_t count = 65535;
  int restarts = 0;

  void RestartChannel0() override { ++restarts; }
  uint16_t ReadTickCount() override { return tick; }
  TimerLatch LatchCount() override { return {count, tick}; }
};

struct TimerTest : ::testing::Test {
  GameFixture f;
  Game& g = f.game;
  ScriptedChip chip;

  TimerTest() { g.timerChip = &chip; }

  // One interval: the tick count reads startTick at the start; at the stop it reads stopTick and
  // channel 0 has counted down to count.
  void Measure(uint16_t startTick, uint16_t stopTick, uint16_t count) {
    chip.tick = startTick;
    TimerStart(g);
    chip.tick = stopTick;
    chip.count = count;
    TimerStop(g);
  }

  void ExpectResult(uint16_t seconds, uint16_t milliseconds, uint16_t microseconds) {
    uint16_t us = 1, ms = 1, s = 1;
    TimerRead(g, us, ms, s);
    EXPECT_EQ(s, seconds);
    EXPECT_EQ(ms, milliseconds);
    EXPECT_EQ(us, microseconds);
  }
};

struct IntervalCase {
  const char* name;
  uint16_t overhead, startTick, stopTick, count;
  uint16_t seconds, milliseconds, microseconds;
};

TEST_F(TimerTest, CombinesTicksAndCountsLessTheOverhead) {
  const IntervalCase cases[] = {
      // 2 ticks (109850 us) and 32768 counts (27463 us).
      {"two ticks and half a period", 0, 100, 102, 32767, 0, 137, 313},
      {"the tick count wraps to 0", 0, 65535, 1, 32767, 0, 137, 313},
      {"overhead taken off", 4, 100, 102, 32767, 0, 137, 309},
      // 5 counts are 4 us, exactly the overhead.
      {"an empty pair", 4, 7, 7, 65530, 0, 0, 0},
      // 2 counts are 2 us, less than the overhead: the result stays at 0.
      {"shorter than the overhead", 4, 7, 7, 65533, 0, 0, 0},
      // 2386 counts are 2000 us: the carry into milliseconds.
      {"microseconds carry", 4, 7, 7, 65535 - 2386, 0, 1, 996},
      // One tick leaves 925 us, short of an overhead of 999: a millisecond is borrowed.
      {"borrow from the ticks", 999, 7, 8, 65535, 0, 53, 926},
      // 20 ticks are 1098500 us.
      {"milliseconds carry into seconds", 0, 7, 27, 65535, 1, 98, 500},
  };
  for (const IntervalCase& c : cases) {
    SCOPED_TRACE(c.name);
    g.Timer.TimerOverhead = c.overhead;
    Measure(c.startTick, c.stopTick, c.count);
    ExpectResult(c.seconds, c.milliseconds, c.microseconds);
  }
}

TEST_F(TimerTest, ResetMeasuresTheOverheadOnTheNextStop) {
  chip.count = 65530;  // an empty pair takes 5 counts here
  TimerResetAndMeasure(g);
  EXPECT_EQ(g.Timer.TimerOverhead, 4);
  EXPECT_FALSE(g.Timer.CalibrateNext);

  // Then an empty pair measures nothing, and a longer one loses the overhead.
  Measure(3, 3, 65530);
  ExpectResult(0, 0, 0);
  Measure(3, 5, 32767);
  ExpectResult(0, 137, 309);
  EXPECT_EQ(g.Timer.TimerOverhead, 4) << "only the first stop after a reset sets the overhead";

  TimerReset(g);
  EXPECT_EQ(g.Timer.TimerOverhead, 0);
  Measure(3, 3, 65535 - 12);  // 12 counts, 10 us
  EXPECT_EQ(g.Timer.TimerOverhead, 10);
}

TEST_F(TimerTest, StartRestartsTheChannelAndTakesTheTick) {
  chip.tick = 4321;
  TimerStart(g);
  EXPECT_EQ(chip.restarts, 1);
  EXPECT_EQ(g.Timer.StartTick, 4321);
}

TEST_F(TimerTest, ResumeAddsTheNextIntervalWithItsCarries) {
  Measure(0, 2, 32767);  // 0.137313
  chip.tick = 10;
  TimerResume(g);
  EXPECT_EQ(chip.restarts, 2);
  chip.tick = 26;  // 16 ticks: 0.878800
  chip.count = 65535;
  TimerStop(g);
  ExpectResult(1, 16, 113);

  // The one after that stands alone again.
  Measure(0, 2, 32767);
  ExpectResult(0, 137, 313);
}

TEST_F(TimerTest, ReportWritesThreeLines) {
  // 18 ticks (988650 us) and 15932 counts (13353 us): 1 s 2 ms 3 us.
  Measure(0, 18, 65535 - 15932);
  ExpectResult(1, 2, 3);
  std::ostringstream out;
  TimerReport(g, out);
  EXPECT_EQ(out.str(), "Seconds: 1\r\nMilli-seconds: 2\r\nMicro-seconds: 3\r\n");
}

TEST_F(TimerTest, ReportToStandardOutputWritesTheSameLines) {
  // 0 ticks and 11926 counts: 0 s 9 ms 995 us.
  Measure(0, 0, 65535 - 11926);
  ExpectResult(0, 9, 995);
  testing::internal::CaptureStdout();
  TimerReport(g);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Seconds: 0\r\nMilli-seconds: 9\r\nMicro-seconds: 995\r\n");
}

TEST(MachineTimer, MeasuresTheMachineClock) {
  GameFixture f;
  Game& g = f.game;
  TimerResetAndMeasure(g);
  EXPECT_EQ(g.Timer.TimerOverhead, 0) << "no time passes between a start and a stop here";

  uint16_t us = 1, ms = 1, s = 1;
  // 6.4 s: 116 ticks and a part period; the chip's rate and the timer's units agree to a few
  // microseconds.
  TimerStart(g);
  f.console.Wait(6400);
  TimerStop(g);
  TimerRead(g, us, ms, s);
  const int64_t measured = s * 1'000'000LL + ms * 1000LL + us;
  EXPECT_NEAR(static_cast<double>(measured), 6'400'000.0, 100.0);

  // A run of some minutes makes the tick count wrap; intervals still come out right.
  for (int i = 0; i < 70; ++i) f.console.Wait(60'000);
  TimerStart(g);
  f.console.Wait(250);
  TimerStop(g);
  TimerRead(g, us, ms, s);
  EXPECT_EQ(s, 0);
  EXPECT_NEAR(ms * 1000.0 + us, 250'000.0, 10.0);
}

}  // namespace
}  // namespace zorbik

// The test machine itself: its clock, key script and buffer, budgets, tone log and frames.
#include "headless/headless_machine.h"

#include <gtest/gtest.h>

#include <vector>

#include "pc/console.h"
#include "pc/surface.h"

namespace zorbik {
namespace {

// Reads codes until the script runs dry.
std::vector<int> ReadAll(HeadlessMachine& m) {
  std::vector<int> codes;
  try {
    for (;;) codes.push_back(m.ReadKeyCode());
  } catch (const ScriptEnd&) {
  }
  return codes;
}

TEST(HeadlessKeys, TypedCodesAreNotLimitedByTheKeyBuffer) {
  HeadlessMachine m;
  std::vector<int> typed;
  // Forty codes run from a to z and on to n (39 % 26 = 13), far past the 15 keys the buffer holds,
  // so codes kept in that buffer would be lost.
  for (int i = 0; i < 40; ++i) typed.push_back('a' + i % 26);
  for (int code : typed) m.Type({code});
  m.Wait(1000);
  EXPECT_EQ(ReadAll(m), typed);
}

TEST(HeadlessKeys, TheBufferHolds15KeysAndDropsTheRest) {
  HeadlessMachine m;
  std::vector<int> expected;
  // All twenty keys, a to t, land in the same millisecond, so the order of the calls decides which
  // fifteen fit: a to o.
  for (int i = 0; i < 20; ++i) m.KeyAt(100, 'a' + i);
  for (int i = 0; i < 15; ++i) expected.push_back('a' + i);
  m.Wait(200);  // all twenty arrive while nobody reads
  EXPECT_EQ(m.BufferedKeys(), 15u);
  EXPECT_EQ(ReadAll(m), expected);
}

TEST(HeadlessKeys, AKeyWithoutACharacterTakesOnePlaceAndGivesTwoCodes) {
  HeadlessMachine m;
  for (int i = 0; i < 14; ++i) m.KeyAt(0, 'a');
  m.ScanAt(0, 59);  // the fifteenth key
  m.KeyAt(0, 'z');  // no room
  m.Wait(1);
  std::vector<int> codes = ReadAll(m);
  // Fourteen letters give one code each and the scan key gives two, so fifteen places hold 16
  // codes; a z among them would make 17.
  ASSERT_EQ(codes.size(), 16u);
  EXPECT_EQ(codes[14], 0);
  EXPECT_EQ(codes[15], 59);
}

TEST(HeadlessKeys, EachReadTakesOneCode) {
  HeadlessMachine m;
  m.TypeScan(72);
  m.ScanAt(10, 80);
  EXPECT_EQ(m.ReadKeyCode(), 0);
  EXPECT_TRUE(m.KeyWaiting()) << "the scan code still waits";
  EXPECT_EQ(m.ReadKeyCode(), 72);
  // Nothing waits at 0 ms any more, so this read moves the clock on to the key landing at 10.
  EXPECT_EQ(m.ReadKeyCode(), 0);
  EXPECT_EQ(m.PendingKeys(), 1u);
  EXPECT_EQ(m.ReadKeyCode(), 80);
  EXPECT_EQ(m.PendingKeys(), 0u);
}

TEST(HeadlessKeys, ScriptedCodesComeBeforeKeysThatLandLater) {
  HeadlessMachine m;
  m.KeyAt(5, 'b');
  m.TypeText("a");
  m.Wait(10);
  EXPECT_EQ(ReadAll(m), (std::vector<int>{'a', 'b'}));
}

TEST(HeadlessKeys, ReadKeyCodeWaitsForTheNextScheduledKey) {
  HeadlessMachine m;
  m.KeyAt(1500, 'x');
  m.KeyAt(700, 'w');
  EXPECT_EQ(m.ReadKeyCode(), 'w');
  EXPECT_EQ(m.NowMs(), 700);
  EXPECT_EQ(m.ReadKeyCode(), 'x');
  EXPECT_EQ(m.NowMs(), 1500);
  EXPECT_THROW(m.ReadKeyCode(), ScriptEnd) << "no key left";
}

TEST(HeadlessKeys, KeyWaitingSeesAKeyOnlyOnceItHasLanded) {
  HeadlessMachine m;
  m.KeyAt(100, 'k');
  EXPECT_FALSE(m.KeyWaiting());
  m.Wait(99);
  EXPECT_FALSE(m.KeyWaiting());
  m.Wait(1);
  EXPECT_TRUE(m.KeyWaiting());
  EXPECT_EQ(m.NowMs(), 100);
}

TEST(HeadlessKeys, APollingLoopReachesTheNextKeyOrEndsTheScript) {
  HeadlessMachine m;
  m.KeyAt(300, 'k');
  int64_t polls = 0;
  while (!m.KeyWaiting()) ++polls;
  EXPECT_EQ(polls, 300) << "the first look is free, each one after it a millisecond";
  EXPECT_EQ(m.NowMs(), 300);
  EXPECT_EQ(m.ReadKeyCode(), 'k');
  // A key far off: after the limit of looks the clock goes straight to it.
  m.KeyAt(600'000, 'f');
  polls = 0;
  while (!m.KeyWaiting()) ++polls;
  // The look that reaches the limit jumps to the key and finds it, so it ends the loop uncounted
  // and one less than the limit is left.
  EXPECT_EQ(polls, HeadlessMachine::kIdlePollLimit - 1);
  EXPECT_EQ(m.NowMs(), 600'000);
  EXPECT_EQ(m.ReadKeyCode(), 'f');
  EXPECT_THROW(
      for (;;) {
        if (m.KeyWaiting()) break;
      },
      ScriptEnd);
}

// What a loop of looks and waits costs, as on the desktop: a look right after one that found
// nothing costs a millisecond; a wait of 0 ms is no wait between them.
struct PollLoop {
  const char* what;
  int looksPerStep;
  int waitMs;
  int64_t expectedMs;  // after 1000 steps
};

void PrintTo(const PollLoop& loop, std::ostream* out) {
  *out << loop.what;
}

class HeadlessPollCost : public ::testing::TestWithParam<PollLoop> {};

TEST_P(HeadlessPollCost, BackToBackLooksCostAMillisecondEach) {
  const PollLoop& loop = GetParam();
  HeadlessMachine m;
  m.KeyAt(3'600'000, 'k');
  for (int step = 0; step < 1000; ++step) {
    for (int look = 0; look < loop.looksPerStep; ++look) ASSERT_FALSE(m.KeyWaiting());
    m.Wait(loop.waitMs);
  }
  EXPECT_EQ(m.NowMs(), loop.expectedMs) << loop.what;
  EXPECT_EQ(m.PendingKeys(), 1u);
}

// Only a look that follows a failed look costs time. Three looks and 5 ms make 2 + 5 = 7 ms a
// step, 7000 in all; with a wait of 0 the run is one row of 1000 looks, of which just the first is
// free, hence 999.
INSTANTIATE_TEST_SUITE_P(
    Loops, HeadlessPollCost,
    ::testing::Values(PollLoop{"one look a step, each after a wait", 1, 1, 1000},
                      PollLoop{"two looks a step, the second one costs", 2, 1, 2000},
                      PollLoop{"three looks, a 5 ms wait", 3, 5, 7000},
                      PollLoop{"speed 0, a look and a wait of nothing", 1, 0, 999}));

TEST(HeadlessKeys, ALoopThatDrawsBetweenItsLooksPlaysOnAtAMillisecondALook) {
  HeadlessMachine m;
  Console console(m);
  // The surface's callback holds a reference to the console, so the console has to be declared
  // first and outlive it.
  Surface surface([&] { console.SetTextMode(); });
  m.Attach(surface, console);
  surface.OpenGraphics(kGraphicsDriver, 1);
  m.KeyAt(3'600'000, 'k');
  for (int look = 0; look < 3000; ++look) {
    ASSERT_FALSE(m.KeyWaiting());
    // Each look is followed by a pixel at a new place, in a colour from 1 to 15 and so never 0;
    // the picture keeps changing, unlike in an idle loop. The last pixel, for look 2999, lands at
    // column 439 of row 4.
    surface.PlotPixel(look % 640, look / 640, 1 + look % 15);
  }
  EXPECT_EQ(m.NowMs(), 2999) << "no jump to the key";
  EXPECT_EQ(m.PendingKeys(), 1u);
}

TEST(HeadlessKeys, AKeyLandingDuringALooksMillisecondIsSeenByIt) {
  HeadlessMachine m;
  m.KeyAt(10, 'k');
  m.Wait(9);
  EXPECT_FALSE(m.KeyWaiting()) << "the first look after a wait is free";
  EXPECT_EQ(m.NowMs(), 9);
  // The look itself moves the clock from 9 to 10 before it checks, which is when the key lands.
  EXPECT_TRUE(m.KeyWaiting());
  EXPECT_EQ(m.NowMs(), 10);
  EXPECT_TRUE(m.KeyWaiting()) << "a key waiting costs nothing to see";
  EXPECT_EQ(m.NowMs(), 10);
}

TEST(HeadlessKeys, TypedCodesAreToldFromKeysInTheBuffer) {
  HeadlessMachine m;
  m.KeyAt(0, 'b');
  m.ScanAt(0, 72);
  m.TypeText("ab");
  m.Wait(1);
  EXPECT_EQ(m.TypedCodes(), 2u);
  // Keys are counted here, not codes: b and the scan key are two keys though they read as three
  // codes.
  EXPECT_EQ(m.BufferedKeys(), 2u);
  EXPECT_EQ(m.ReadKeyCode(), 'a');
  EXPECT_EQ(m.TypedCodes(), 1u);
  EXPECT_EQ(m.ReadKeyCode(), 'b');
  EXPECT_EQ(m.TypedCodes(), 0u);
  EXPECT_EQ(m.BufferedKeys(), 2u) << "the typed codes came first";
  EXPECT_EQ(m.ReadKeyCode(), 'b');
  EXPECT_EQ(m.ReadKeyCode(), 0);
  EXPECT_EQ(m.TypedCodes(), 0u);
  EXPECT_EQ(m.ReadKeyCode(), 72);
}

TEST(HeadlessQuit, EveryBlockingCallFromTheQuitOnRaisesProgramExit) {
  HeadlessMachine m;
  m.QuitAt(500);
  m.Wait(200);
  EXPECT_FALSE(m.KeyWaiting());
  EXPECT_THROW(m.Wait(1000), ProgramExit) << "the quit wakes a wait";
  EXPECT_EQ(m.NowMs(), 500);
  // The quit is not used up by the first call that reports it; even a wait of 0 ms raises it
  // again.
  EXPECT_THROW(m.KeyWaiting(), ProgramExit);
  EXPECT_THROW(m.ReadKeyCode(), ProgramExit);
  EXPECT_THROW(m.WaitRetrace(), ProgramExit);
  EXPECT_THROW(m.Wait(0), ProgramExit);
}

TEST(HeadlessQuit, AReadWithNoKeyComingEndsInTheQuitNotTheScriptEnd) {
  HeadlessMachine m;
  m.KeyAt(100, 'a');
  m.QuitAt(2000);
  EXPECT_EQ(m.ReadKeyCode(), 'a');
  // No key is left, but a scheduled quit still gives the read something to wait for, so the clock
  // goes on to 2000.
  EXPECT_THROW(m.ReadKeyCode(), ProgramExit);
  EXPECT_EQ(m.NowMs(), 2000);
}

TEST(HeadlessBudget, TimeBudgetEndsTheRun) {
  HeadlessMachine m;
  m.SetTimeBudget(1000);
  m.Wait(600);
  EXPECT_THROW(m.Wait(600), ScriptEnd);
  EXPECT_EQ(m.NowMs(), 1000);
  EXPECT_THROW(m.WaitRetrace(), ScriptEnd);
}

TEST(HeadlessBudget, AKeyBeyondTheTimeBudgetIsNeverRead) {
  HeadlessMachine m;
  m.SetTimeBudget(1000);
  m.KeyAt(2000, 'x');
  EXPECT_THROW(m.ReadKeyCode(), ScriptEnd);
  EXPECT_EQ(m.NowMs(), 1000);
}

TEST(HeadlessBudget, CallBudgetEndsALoopThatNeverWaitsLong) {
  HeadlessMachine m;
  m.SetCallBudget(10);
  // A key that is never read lets each look succeed at no cost; the clock stands still, so only
  // the call budget can end this loop.
  m.Type({'a'});
  int calls = 0;
  try {
    for (;;) {
      m.KeyWaiting();
      ++calls;
      m.Wait(0);
      ++calls;
    }
  } catch (const ScriptEnd&) {
  }
  EXPECT_EQ(calls, 10);
  // The eleventh call is counted and then throws, before calls is raised, which leaves 10 on one
  // side and 11 on the other.
  EXPECT_EQ(m.CallCount(), 11);
}

TEST(HeadlessClock, WaitsAndRetracesAdvanceTheVirtualClock) {
  HeadlessMachine m;
  m.Wait(25);
  m.Wait(-5);
  m.WaitRetrace();
  m.WaitRetrace();
  // The negative wait adds no time but is counted as a wait; a retrace takes 16,667 microseconds
  // and is not: 25,000 + 33,334 = 58,334.
  EXPECT_EQ(m.NowUs(), 25000 + 2 * 16667);
  EXPECT_EQ(m.MonotonicMicros(), m.NowUs());
  EXPECT_EQ(m.RetraceCount(), 2);
  EXPECT_EQ(m.WaitCount(), 2);
  EXPECT_EQ(m.TotalWaitMs(), 25);
}

struct TimeCase {
  TimeOfDay start;
  int waitMs;
  TimeOfDay expected;
};

TEST(HeadlessClock, TimeOfDayAdvancesWithVirtualTime) {
  // 1234 ms is 1 s and 23 hundredths, with 4 ms too small to show. 23:59:59.90 plus 150 ms carries
  // through all the fields: 90 + 15 = 105 hundredths, so 5 remain and the rest wraps to midnight.
  const TimeCase cases[] = {
      {{12, 0, 0, 0}, 1234, {12, 0, 1, 23}},
      {{12, 30, 45, 50}, 0, {12, 30, 45, 50}},
      {{9, 59, 59, 99}, 10, {10, 0, 0, 0}},
      {{23, 59, 59, 90}, 150, {0, 0, 0, 5}},    // past midnight
      {{0, 0, 0, 0}, 3'600'000, {1, 0, 0, 0}},  // an hour
  };
  for (const TimeCase& c : cases) {
    HeadlessMachine m;
    m.SetTimeOfDay(c.start);
    m.Wait(c.waitMs);
    const TimeOfDay t = m.ReadTime();
    EXPECT_EQ(t.hour, c.expected.hour);
    EXPECT_EQ(t.minute, c.expected.minute);
    EXPECT_EQ(t.second, c.expected.second);
    EXPECT_EQ(t.hundredths, c.expected.hundredths);
  }
}

TEST(HeadlessClock, DateIsFixed) {
  HeadlessMachine m;
  m.SetDate({1993, 12, 17, 5});
  m.SetTimeBudget(48LL * 3600 * 1000);
  m.Wait(30 * 3600 * 1000);  // past midnight from noon
  const DateOfDay d = m.ReadDate();
  EXPECT_EQ(d.year, 1993);
  EXPECT_EQ(d.month, 12);
  EXPECT_EQ(d.day, 17);
  EXPECT_EQ(d.weekday, 5);
}

TEST(HeadlessSpeaker, TonesAreLoggedAndLowOnesLeaveTheSpeakerAlone) {
  HeadlessMachine m;
  m.StartTone(18);  // too low: stays silent
  m.Wait(10);
  m.StartTone(19);
  m.Wait(10);
  m.StartTone(200);  // ends the 19 Hz tone
  m.Wait(5);
  m.StartTone(4);  // too low: 200 Hz goes on
  EXPECT_EQ(m.CurrentTone(), 200);
  m.Wait(5);
  m.StartTone(200);  // the same pitch again is a new tone
  m.Wait(5);
  m.StopTone();
  m.StopTone();
  EXPECT_EQ(m.CurrentTone(), 0);
  m.StartTone(500);

  // At 25 ms the 4 Hz call changes nothing. The repeated 200 at 30 ms closes one record and opens
  // another, the first StopTone closes that one at 35 and the second finds nothing to close. The
  // 500 Hz tone is still sounding, which endMs -1 stands for.
  const std::vector<ToneRecord> expected = {
      {10, 20, 19}, {20, 30, 200}, {30, 35, 200}, {35, -1, 500}};
  ASSERT_EQ(m.Tones().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(m.Tones()[i].startMs, expected[i].startMs) << i;
    EXPECT_EQ(m.Tones()[i].endMs, expected[i].endMs) << i;
    EXPECT_EQ(m.Tones()[i].hz, expected[i].hz) << i;
  }
}

TEST(HeadlessFrames, ABlockingCallPublishesWhatTheDisplayShows) {
  HeadlessMachine m;
  Console console{m};
  Surface surface;
  m.Attach(surface, console);
  console.SetTextMode();
  console.PutText(3, 2, 0x1E, "seen");
  console.MoveCursor(7, 2);
  m.Wait(1);
  console.PutText(3, 2, 0x1E, "gone");  // after the wait: not published yet
  const Frame& f = m.LastFrame();
  EXPECT_FALSE(f.graphics);
  // Columns and rows count from 1 in PutText and from 0 in the cells, so column 3 of row 2 is cell
  // 1 * kColumns + 2; each cell is two bytes, the character and then its attribute.
  EXPECT_EQ(f.cells[(1 * kColumns + 2) * 2], 's');
  EXPECT_EQ(f.cells[(1 * kColumns + 2) * 2 + 1], 0x1E);
  EXPECT_EQ(f.cursorColumn, 7);
  EXPECT_EQ(f.cursorRow, 2);

  m.Type({'k'});
  // A look publishes too, even one that finds a key at once, so the frame now holds "gone".
  m.KeyWaiting();
  EXPECT_EQ(m.LastFrame().cells, console.Cells());
}

}  // namespace
}  // namespace zorbik

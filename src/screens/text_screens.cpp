#include "screens/text_screens.h"

#include <cstdio>

#include "scores/scores.h"
#include "screens/art.h"

namespace zorbik {

namespace {

constexpr const char* kDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};
constexpr const char* kMonthNames[] = {"January",   "February", "March",    "April",
                                       "May",       "June",     "July",     "August",
                                       "September", "October",  "November", "December"};

constexpr int kF1Scan = 59;

// The score column: no decimals, right-aligned in two characters, no more than five shown.
std::string ListedScore(double score) {
  char text[400];
  std::snprintf(text, sizeof text, "%2.0f", score);
  return std::string(text).substr(0, 5);
}

}  // namespace

// The old screen leaves at the top while the picture rises from the bottom, one row a step, on a
// tone that climbs 4 Hz a row. The tone sounds whatever the sound setting: it is the screen's own.
void ScrollIn(Game& g, const TextImage& image) {
  Console& c = g.console;
  constexpr std::size_t kRowBytes = kColumns * 2;
  c.MoveCursor(1, kRows);
  for (int k = 1; k <= kRows; ++k) {
    c.WriteAtCursor("", true);
    c.StartTone(4 * k);
    const std::size_t bytes = kRowBytes * static_cast<std::size_t>(k);
    c.CopyToScreen(image.data() + 6, bytes, kScreenBytes - bytes);
    c.Wait(g.DelayMs(30));
    c.StopTone();
  }
}

namespace {

// A reset that could not be saved says so on the score panel; a whole key closes the box.
void ShowResetFailure(Game& g, const std::string& reason) {
  Console& c = g.console;
  constexpr int kLeft = 10, kTop = 11, kRight = 70, kBottom = 17;
  c.OpenBox(kLeft, kTop, kRight, kBottom, 14, 4, 2);
  c.PutBetween(kLeft + 1, kRight - 1, kTop + 2, 15, 4, kSaveFailedText);
  c.PutBetween(kLeft + 1, kRight - 1, kTop + 3, 15, 4, reason.substr(0, kRight - kLeft - 1));
  c.PutBetween(kLeft + 1, kRight - 1, kTop + 5, 14, 4, "Press Any Key");
  if (c.ReadKeyCode() == 0) c.ReadKeyCode();
}

}  // namespace

void TitleScreen(Game& g) {
  ScrollIn(g, TitleImage);
}

void ScoreScreen(Game& g) {
  Console& c = g.console;
  ScrollIn(g, ScoreImage);
  c.SetBackground(1);
  c.SetForeground(15);
  for (int i = 0; i < static_cast<int>(g.HighScoreTable.size()); ++i) {
    const HighScoreEntry& row = g.HighScoreTable[static_cast<std::size_t>(i)];
    const int screenRow = 11 + 2 * i;
    c.MoveCursor(15, screenRow);
    // A name from a damaged or hand-made file keeps to the cells a typed name can fill; the
    // file keeps what it holds.
    c.WriteAtCursor(std::string_view(row.Name).substr(0, kPlayerNameCapacity));
    c.MoveCursor(36, screenRow);
    c.WriteAtCursor(ListedScore(row.Score));
    c.MoveCursor(60, screenRow);
    c.WriteAtCursor(std::to_string(row.Level));
  }
  c.SetForeground(14);
  c.MoveCursor(27, 24);
  c.WriteAtCursor("Press F1 to Reset Scores");
  c.SetForeground(132);
  c.SetBackground(0);
  c.MoveCursor(32, 25);
  c.WriteAtCursor("Press Any Key");
  c.MoveCursor(1, 1);

  // Only F1 resets, as the screen says; any other key just leaves, a stray arrow or Delete
  // included. A key without a character is taken whole, so its scan code acts on nothing after.
  g.LastKey = c.ReadKeyCode();
  if (g.LastKey == 0 && c.ReadKeyCode() == kF1Scan) {
    const SaveResult saved = ResetHighScores(g);
    if (!saved.saved) ShowResetFailure(g, saved.reason);
  }
}

// The hours run 24 (just after midnight), 1 to 11 a.m., 12 p.m., then " 1" to "11" p.m.
std::string TimeText(Game& g) {
  const TimeOfDay t = g.console.ReadTime();
  const bool afternoon = t.hour >= 12;
  const int hour = t.hour == 0 ? 24 : t.hour > 12 ? t.hour - 12 : t.hour;
  char text[32];
  std::snprintf(text, sizeof text, t.hour > 12 ? "%2d:%02d:%02d %s" : "%d:%02d:%02d %s", hour,
                t.minute, t.second, afternoon ? "p.m." : "a.m.");
  return text;
}

std::string DateText(Game& g) {
  const DateOfDay d = g.console.ReadDate();
  const auto pick = [](const auto& names, int index) -> std::string {
    const int count = static_cast<int>(std::size(names));
    return index >= 0 && index < count ? names[index] : "";
  };
  return pick(kDayNames, d.weekday) + " " + pick(kMonthNames, d.month - 1) + " " +
         std::to_string(d.day) + ", " + std::to_string(d.year);
}

// Drawn once; it shows the time it was drawn at.
void ShowClock(Game& g, const ClockPlace& place) {
  g.console.PutTextColours(place.column, place.row, place.fg, place.bg, TimeText(g));
}

}  // namespace zorbik

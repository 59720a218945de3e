#include "screens/signin.h"

#include <string>

#include "pc/palette.h"
#include "screens/text_screens.h"

namespace zorbik {

namespace {

constexpr uint8_t kFieldAttribute = White + 16 * Blue;
constexpr char kDarkShade = static_cast<char>(178);
constexpr int kBackdropPage = 1;

constexpr int kFieldColumn = 42;
constexpr int kMessageColumn = 45;
constexpr int kNameRow = 8, kSpeedRow = 10, kSoundRow = 12, kGameTypeRow = 14;

// A wrong answer's beep and message: fixed times, and heard even with the sound off.
constexpr int kBeepHz = 400;
constexpr int kBeepMs = 300;
constexpr int kSilenceMs = 500;

void Complain(Game& g, int row, int messageRight, std::string_view message) {
  Console& c = g.console;
  c.StartTone(kBeepHz);
  c.PutTextColours(kMessageColumn, row, White, Blue, message);
  c.Wait(kBeepMs);
  c.StopTone();
  c.Wait(kSilenceMs);
  c.BlankCells(kMessageColumn, row, messageRight, row, Red, Red);
}

// Puts the cursor at the question's field, blanks the field and reads the answer.
std::string Ask(Game& g, int row, int fieldRight, std::size_t length) {
  Console& c = g.console;
  c.MoveCursor(kFieldColumn, row);
  c.SetAttribute(kFieldAttribute);
  c.BlankCells(kFieldColumn, row, fieldRight, row, White, Blue);
  return c.ReadLine(length);
}

void DrawForm(Game& g) {
  Console& c = g.console;
  c.OpenBox(11, 7, 72, 18, Black, Black, 0);
  c.OpenBox(10, 5, 70, 17, White, Red, 2);
  c.BlankCells(10, 5, 70, 5, White, Black);
  c.BlankRow(25, White, Blue);
}

void BuildBackdrop(Game& g) {
  Console& c = g.console;
  c.CreatePage(kBackdropPage, 25);
  c.DrawOnPage(kBackdropPage);
  c.FillCells(1, 1, 80, 25, Black, Blue, kDarkShade);
  ClockPlace place;
  place.column = 68;
  place.row = 1;
  place.fg = Yellow;
  place.bg = Red;
  c.BlankRow(1, Yellow, Red);
  ShowClock(g, place);
  c.PutChars(1, 1, DateText(g));
  c.DrawOnScreen();
}

void AskSpeed(Game& g) {
  for (;;) {
    const std::optional<int16_t> speed = WholeNumberAnswer(Ask(g, kSpeedRow, 43, 2));
    // A negative speed would make every meanie step wait over a minute: refuse it.
    if (speed && *speed >= 0) {
      g.SpeedSetting = *speed;
      g.SignInSpeed = *speed;
      g.SpeedText = std::to_string(*speed).substr(0, 15);
      return;
    }
    Complain(g, kSpeedRow, 65, "Please Enter a Number");
  }
}

void AskSound(Game& g) {
  for (;;) {
    const std::string answer = Ask(g, kSoundRow, kFieldColumn, 1);
    const char first = answer.empty() ? '\0' : answer[0];
    if (first == 'Y' || first == 'y' || first == 'N' || first == 'n') {
      g.SoundOff = first == 'N' || first == 'n';
      return;
    }
    Complain(g, kSoundRow, 65, "Please Enter Y or N");
  }
}

void AskGameType(Game& g) {
  for (;;) {
    const std::optional<int16_t> type = WholeNumberAnswer(Ask(g, kGameTypeRow, kFieldColumn, 1));
    if (type && *type >= 1 && *type <= 3) {
      g.GameType = *type;
      if (g.GameType == 3) g.MeanieCount = 2;
      return;
    }
    Complain(g, kGameTypeRow, 68, "Please Enter 1, 2, or 3");
  }
}

}  // namespace

std::optional<int16_t> WholeNumberAnswer(std::string_view answer) {
  std::size_t i = 0;
  while (i < answer.size() && answer[i] == ' ') ++i;
  bool negative = false;
  if (i < answer.size() && (answer[i] == '+' || answer[i] == '-')) {
    negative = answer[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < answer.size() && answer[i] == '$') {
    base = 16;
    ++i;
  }
  if (i == answer.size()) return std::nullopt;
  long value = 0;
  for (; i < answer.size(); ++i) {
    const char ch = answer[i];
    int digit;
    if (ch >= '0' && ch <= '9') {
      digit = ch - '0';
    } else if (base == 16 && ch >= 'A' && ch <= 'F') {
      digit = ch - 'A' + 10;
    } else if (base == 16 && ch >= 'a' && ch <= 'f') {
      digit = ch - 'a' + 10;
    } else {
      return std::nullopt;
    }
    value = value * base + digit;
    if (value > 32768) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > 32767) return std::nullopt;
  return static_cast<int16_t>(value);
}

void SignInScreen(Game& g) {
  Console& c = g.console;
  const bool changeMode = g.LastKey == 'R';
  g.surface.LeaveGraphics();

  if (changeMode) {
    // The backdrop of the first sign-in, its date and time as they were then.
    c.SlidePageIn(kBackdropPage);
    DrawForm(g);
    c.PutBetween(10, 70, 5, White, Black, "E N T E R  Y O U R  C H A N G E S");
  } else {
    BuildBackdrop(g);
    c.SlidePageIn(kBackdropPage);
    DrawForm(g);
    c.PutChars(20, kNameRow, "Y O U R  N A M E:");
  }
  c.PutChars(20, kSpeedRow, "       S P E E D:");
  c.PutChars(20, kSoundRow, "S O U N D  Y / N:");
  c.PutChars(20, kGameTypeRow, "G A M E  T Y P E:");

  if (!changeMode) {
    c.UnrollText(35, 5, Yellow, Black, "S I G N  I N");
    g.PlayerName = Ask(g, kNameRow, 52, kPlayerNameCapacity);
  }
  AskSpeed(g);
  AskSound(g);
  AskGameType(g);
}

}  // namespace zorbik

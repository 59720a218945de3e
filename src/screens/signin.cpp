#include "screens/signin.h"

#include <optional>
#include <string>
#include <string_view>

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

// The message stays up for both waits, 800 ms in all, then red on red wipes it back into the
// form's background. messageRight must reach the message's last letter: 21 letters from column 45
// end at column 65.
void Complain(Game& g, int row, int messageRight, std::string_view message) {
  Console& c = g.console;
  c.StartTone(kBeepHz);
  c.PutTextColours(kMessageColumn, row, White, Blue, message);
  c.Wait(kBeepMs);
  c.StopTone();
  c.Wait(kSilenceMs);
  c.BlankCells(kMessageColumn, row, messageRight, row, Red, Red);
}

// What Up and Down step through at each question, for a player with a game controller (or one
// who likes the cursor keys); the first press shows the first of them.
constexpr std::string_view kNameSteps = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ";
constexpr std::string_view kSpeedSteps = "1234567890";
constexpr std::string_view kSoundSteps = "YN";
constexpr std::string_view kGameTypeSteps = "123";

constexpr int kEnter = 13, kBackspace = 8;
// The scan codes of the cursor keys, which follow their 0.
constexpr int kUpScan = 72, kDownScan = 80, kLeftScan = 75, kRightScan = 77;

// A line typed at the cursor, read as the console reads one (Enter ends it, Backspace takes back
// a character, keys without a character add nothing), where the cursor keys also choose
// characters: Up and Down step the character under the cursor through steps, Right, Enter or
// a typed key take it, and Left steps back onto the character before, to choose it again.
std::string ReadSteppedLine(Console& c, std::size_t n, std::string_view steps) {
  std::string line;
  std::optional<char> chosen;  // shown under the cursor, not yet part of the line
  auto show = [&] {
    c.PutText(c.CursorColumn(), c.CursorRow(), c.CurrentAttribute(), std::string_view(&*chosen, 1));
  };
  auto drop = [&] {
    c.PutText(c.CursorColumn(), c.CursorRow(), c.CurrentAttribute(), " ");
    chosen.reset();
  };
  auto take = [&] {
    if (!chosen) return;
    line.push_back(*chosen);
    c.WriteAtCursor(std::string_view(&*chosen, 1));
    chosen.reset();
  };
  auto cursorBack = [&] {
    if (c.CursorColumn() > 1) {
      c.MoveCursor(c.CursorColumn() - 1, c.CursorRow());
    } else if (c.CursorRow() > 1) {
      c.MoveCursor(kColumns, c.CursorRow() - 1);
    }
  };
  auto step = [&](int by) {
    if (!chosen) {
      if (line.size() >= Console::kLineCapacity) return;
      chosen = steps.front();
    } else {
      const std::size_t at = steps.find(*chosen);
      const std::size_t size = steps.size();
      chosen = steps[at == std::string_view::npos ? 0 : (at + size + by) % size];
    }
    show();
  };
  for (;;) {
    const int code = c.ReadKeyCode();
    if (code == kEnter) {
      take();
      break;
    }
    if (code == 0) {
      switch (c.ReadKeyCode()) {
        case kUpScan:
          step(1);
          break;
        case kDownScan:
          step(-1);
          break;
        case kRightScan:
          take();
          break;
        case kLeftScan:
          if (chosen) drop();
          if (!line.empty()) {
            chosen = line.back();
            line.pop_back();
            cursorBack();
            show();
          }
          break;
        default:
          break;
      }
      continue;
    }
    if (code == kBackspace) {
      if (chosen) {
        drop();
        continue;
      }
      if (line.empty()) continue;
      line.pop_back();
      cursorBack();
      c.PutText(c.CursorColumn(), c.CursorRow(), c.CurrentAttribute(), " ");
      continue;
    }
    if (code < 32 || code > 255) continue;
    take();
    if (line.size() >= Console::kLineCapacity) continue;
    line.push_back(static_cast<char>(code));
    c.WriteAtCursor(std::string_view(&line.back(), 1));
  }
  if (line.size() > n) line.resize(n);
  return line;
}

// Puts the cursor at the question's field, blanks the field and reads the answer.
std::string Ask(Game& g, int row, int fieldRight, std::size_t length, std::string_view steps) {
  Console& c = g.console;
  c.MoveCursor(kFieldColumn, row);
  c.SetAttribute(kFieldAttribute);
  c.BlankCells(kFieldColumn, row, fieldRight, row, White, Blue);
  return ReadSteppedLine(c, length, steps);
}

void DrawForm(Game& g) {
  Console& c = g.console;
  // The black box goes first, so that the red one leaves only its columns 71 and 72 and its row 18
  // showing, as a shadow.
  c.OpenBox(11, 7, 72, 18, Black, Black, 0);
  c.OpenBox(10, 5, 70, 17, White, Red, 2);
  c.BlankCells(10, 5, 70, 5, White, Black);
  c.BlankRow(25, White, Blue);
}

// What is drawn between DrawOnPage and DrawOnScreen lands on the page, ready to slide in. Row 1 is
// blanked before the clock and the date are written on it.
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
    const std::optional<int16_t> speed = WholeNumberAnswer(Ask(g, kSpeedRow, 43, 2, kSpeedSteps));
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
    const std::string answer = Ask(g, kSoundRow, kFieldColumn, 1, kSoundSteps);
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
    const std::optional<int16_t> type =
        WholeNumberAnswer(Ask(g, kGameTypeRow, kFieldColumn, 1, kGameTypeSteps));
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
  // A blank answer, a lone sign or a lone '$' ends here without a digit and is no number.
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
    // Checked after every digit, so a long answer is refused before value can overflow. 32768
    // itself must pass, because a minus sign can still make it -32768; without one the test after
    // the loop refuses it. So "$8000" fails and "-$8000" gives -32768.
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
    g.PlayerName = Ask(g, kNameRow, 52, kPlayerNameCapacity, kNameSteps);
  }
  AskSpeed(g);
  AskSound(g);
  AskGameType(g);
}

}  // namespace zorbik

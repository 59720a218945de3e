#include "screens/text_screens.h"

namespace zorbik {

namespace {

struct MenuLine {
  int row, column;
  const char* text;
  uint8_t attribute;
};

// The title menu on its red panel.
constexpr MenuLine kMenu[] = {
    {14, 30, "G A M E  O P T I O N S", 66},
    {16, 17, "R", 202},
    {16, 21,
     "F O R  D\xFF"
     "E\xFF"
     "M\xFF"
     "O\xFF  /  I N S T R U C T I O N S",
     74},
    {18, 17, "S", 193},
    {18, 24, "T O  D I S P L A Y  H I G H  S C O R E S", 65},
    {20, 17, "E S C", 192},
    {20, 34, "T O  L E A V E  T H E  G A M E", 64},
    {22, 17, "S P A C E B A R", 194},
    {22, 41, "T O  S T A R T  G A M E", 66},
};

}  // namespace

// A plain title until the artwork and its scroll-in arrive: the shaded background, the red
// panel and the four menu lines.
void TitleScreen(Game& g) {
  Console& c = g.console;
  c.FillCells(1, 1, 80, 25, 9, 0, static_cast<char>(176));
  c.BlankCells(8, 14, 72, 23, 9, 4);
  for (const MenuLine& line : kMenu) c.PutText(line.column, line.row, line.attribute, line.text);
  c.MoveCursor(1, 25);
}

// The score listing, the scroll-in and the clock come with the high-score table.
void ScoreScreen(Game&) {}
void ScrollIn(Game&, const TextImage&) {}
std::string TimeText(Game&) {
  return {};
}
std::string DateText(Game&) {
  return {};
}
void ShowClock(Game&, const ClockPlace&) {}

}  // namespace zorbik

#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "game.h"

namespace zorbik {

// An 80x25 text picture: a 6-byte header (columns, rows, bytes, little-endian) and the cells.
using TextImage = std::array<uint8_t, 6 + kScreenBytes>;

struct ClockPlace {
  int column = 68, row = 1, fg = 14, bg = 4;
};

void ScrollIn(Game& g, const TextImage& image);
void TitleScreen(Game& g);
void ScoreScreen(Game& g);
// The score screen once: true when the key played a row's game and the screen should show again.
bool ScoreScreenOnce(Game& g);
std::string TimeText(Game& g);
std::string DateText(Game& g);
void ShowClock(Game& g, const ClockPlace& place);

}  // namespace zorbik

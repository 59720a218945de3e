#pragma once
#include <string>
#include <string_view>

#include "game.h"

namespace zorbik {

enum class HudNumber { HighScore, Score, Coverage, Lives, Level };

// capacity: how many letters the text's place holds (a player's name: kPlayerNameCapacity).
void ShadowText(Game& g, int x, int y, int colour, Font font, int size, std::string_view text,
                std::size_t capacity = kTextCapacity);
void DrawHud(Game& g);
// The text that a HUD number shows.
std::string& HudText(Game& g, HudNumber number);
void UpdateHudNumber(Game& g, HudNumber number, const std::string& newValue);
std::string FormatReal(double value, int capacity);
void MessageBox(Game& g, int x1, int y1, int x2, int y2, int colour);
void CloseMessageBox(Game& g, std::string_view text, int x, int y, int left, int top);

}  // namespace zorbik

// Texts on the graphics screen: shadowed text, the HUD on the frame, its numbers, and the message
// box that leaves no trace when it closes.
#include "screens/hud.h"

#include <cmath>
#include <cstdio>

#include "pc/palette.h"

namespace zorbik {

namespace {

// Where each HUD number sits and in which face; the shadow goes 2 right and 1 down.
struct HudPlace {
  int x, y;
  Font font;
  int size;
  std::size_t capacity;
};

HudPlace PlaceOf(HudNumber number) {
  switch (number) {
    case HudNumber::HighScore:
      return {370, 0, FontTriplex, 1, 5};
    case HudNumber::Score:
      return {560, 0, FontTriplex, 1, 5};
    case HudNumber::Coverage:
      return {475, 330, FontTriplex, 1, 2};
    case HudNumber::Lives:
      return {95, 335, FontSmall, 5, 2};
    case HudNumber::Level:
      return {200, 335, FontSmall, 5, 2};
  }
  return {0, 0, FontTriplex, 1, 0};
}

}  // namespace

std::string& HudText(Game& g, HudNumber number) {
  switch (number) {
    case HudNumber::HighScore:
      return g.HighScoreText;
    case HudNumber::Score:
      return g.ScoreText;
    case HudNumber::Coverage:
      return g.CoverageText;
    case HudNumber::Lives:
      return g.LivesText;
    case HudNumber::Level:
      return g.LevelText;
  }
  return g.ScoreText;
}

void ShadowText(Game& g, int x, int y, int colour, Font font, int size, std::string_view text,
                std::size_t capacity) {
  Surface& s = g.surface;
  s.SetFont(font, Horizontal, size);
  s.SetColour(Black);
  s.DrawText(x + 2, y + 1, text, capacity);
  s.SetColour(colour);
  s.DrawText(x, y, text, capacity);
}

void DrawHud(Game& g) {
  Surface& s = g.surface;
  s.SetDrawMode(Copy);
  if (!g.BonusRound) {
    ShadowText(g, 240, 0, White, FontTriplex, 1, "HIGH SCORE :");
    ShadowText(g, 480, 0, White, FontTriplex, 1, "SCORE :");
    ShadowText(g, 40, 0, White, FontTriplex, 1, g.PlayerName, kPlayerNameCapacity);

    ShadowText(g, 40, 335, White, FontSmall, 5, "LIVES :");
    ShadowText(g, 140, 335, White, FontSmall, 5, "LEVEL :");
    ShadowText(g, 240, 335, White, FontSmall, 5, "SPEED :");
    ShadowText(g, 300, 335, White, FontSmall, 5, g.SpeedText);

    s.SetColour(Black);
    s.DrawText(97, 336, g.LivesText);
    s.DrawText(202, 336, g.LevelText);
    s.SetColour(White);
    s.DrawText(95, 335, g.LivesText);
    s.DrawText(200, 335, g.LevelText);

    s.SetFont(FontTriplex, Horizontal, 1);
    s.SetColour(Black);
    s.DrawText(372, 1, g.HighScoreText);
    s.SetColour(White);
    s.DrawText(370, 0, g.HighScoreText);

    s.SetFont(FontSmall, Vertical, 4);
    s.DrawText(5, 110, "Press ESC to Quit");
    s.DrawText(625, 110, "Press ESC to Quit");
  }
  // The score and the coverage number are not drawn here: they appear with the first capture.
  ShadowText(g, 500, 330, White, FontTriplex, 1, "% CLEARED");
}

void UpdateHudNumber(Game& g, HudNumber number, const std::string& newValue) {
  Surface& s = g.surface;
  const HudPlace place = PlaceOf(number);
  std::string& text = HudText(g, number);
  s.SetFont(place.font, Horizontal, place.size);
  // The strip under every number is plain Blue, so writing the old text in Blue takes it and its
  // shadow away exactly, without touching anything beside it.
  s.SetColour(Blue);
  s.DrawText(place.x, place.y, text);
  s.DrawText(place.x + 2, place.y + 1, text);
  text = newValue.substr(0, place.capacity);
  s.SetColour(Black);
  s.DrawText(place.x + 2, place.y + 1, text);
  s.SetColour(White);
  s.DrawText(place.x, place.y, text);
}

std::string FormatReal(double value, int capacity) {
  char digits[64];
  std::snprintf(digits, sizeof digits, "%2.0f", std::nearbyint(value));
  std::string text = digits;
  if (capacity >= 0 && text.size() > static_cast<std::size_t>(capacity)) {
    text.resize(static_cast<std::size_t>(capacity));
  }
  return text;
}

void MessageBox(Game& g, int x1, int y1, int x2, int y2, int colour) {
  Surface& s = g.surface;
  // The saved rectangle takes in the shadow too, so closing the box leaves no trace of either.
  g.SavedBox.assign(s.SaveSize(x1, y1, x2 + 10, y2 + 5), 0);
  s.SaveImage(x1, y1, x2 + 10, y2 + 5, g.SavedBox);
  s.SetFill(Solid, Black);
  s.FillBar(x1 + 10, y1 + 5, x2 + 10, y2 + 5);
  s.SetFill(Solid, colour);
  s.FillBar(x1, y1, x2, y2);
}

void CloseMessageBox(Game& g, std::string_view text, int x, int y, int left, int top) {
  ShadowText(g, x, y, Yellow, FontBitmap, 1, text);
  g.LastKey = g.console.ReadKeyCode();
  g.surface.RestoreImage(left, top, g.SavedBox);
  std::vector<uint8_t>().swap(g.SavedBox);
}

}  // namespace zorbik

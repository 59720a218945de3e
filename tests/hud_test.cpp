/*
 * Checks number formatting, shadowed text, the HUD and the message box by the pixels and the
 * stored texts they leave behind. Each drawing test has its own GameFixture and so its own surface
 * and game. The HUD tests draw the playfield first, because its blue frame is the ground that
 * NonBlue counts against. Where a shape matters, a second fixture draws the expected picture and
 * the two surfaces are compared pixel by pixel, so no test has to know what a letter looks like.
 */
#include "screens/hud.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "game_fixture.h"
#include "pc/palette.h"
#include "play/movement.h"
#include "play/playfield.h"

namespace zorbik {
namespace {

struct FormatCase {
  double value;
  int capacity;
  const char* text;
};

// The text is padded on the left to two characters whatever the capacity, then cut at its right
// end: 7 gives a blank and a 7 even with room for five, and 9876543 in 5 keeps the leading digits,
// 98765.
TEST(FormatReal, RightJustifiesInTwoAndCutsToCapacity) {
  const FormatCase cases[] = {
      {7, 5, " 7"},         {0, 2, " 0"},          {4, 2, " 4"},      {65, 2, "65"},
      {100, 2, "10"},       {105, 2, "10"},        {2860, 5, "2860"}, {12345, 5, "12345"},
      {123456, 5, "12345"}, {9876543, 5, "98765"}, {36, 5, "36"},
  };
  for (const FormatCase& c : cases) {
    EXPECT_EQ(FormatReal(c.value, c.capacity), c.text) << c.value << " in " << c.capacity;
  }
}

// Pixels of a text as drawn alone, in one colour, on a black surface.
std::vector<bool> TextPixels(int x, int y, Font font, int size, const std::string& text) {
  // A fixture of its own keeps this drawing off the surface under test; the flags run in the order
  // of Pixels(), so one index serves both.
  GameFixture f;
  f.surface.SetFont(font, Horizontal, size);
  f.surface.SetColour(White);
  f.surface.DrawText(x, y, text);
  std::vector<bool> on(f.surface.Pixels().size());
  for (std::size_t i = 0; i < on.size(); ++i) on[i] = f.surface.Pixels()[i] == White;
  return on;
}

TEST(ShadowText, DrawsTheTextOverABlackCopyTwoRightAndOneDown) {
  GameFixture f;
  // On blue ground a black shadow pixel can be told from one that was never drawn.
  f.surface.SetFill(Solid, Blue);
  f.surface.FillBar(0, 0, Surface::MaxX, Surface::MaxY);
  ShadowText(f.game, 100, 100, Yellow, FontTriplex, 1, "SCORE 42");
  const std::vector<bool> text = TextPixels(100, 100, FontTriplex, 1, "SCORE 42");
  const std::vector<bool> shadow = TextPixels(102, 101, FontTriplex, 1, "SCORE 42");

  int yellow = 0, black = 0, wrong = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int c = f.surface.Pixels()[i];
    const int expected = text[i] ? Yellow : shadow[i] ? Black : Blue;
    if (c != expected) ++wrong;
    yellow += c == Yellow;
    black += c == Black;
  }
  EXPECT_EQ(wrong, 0);
  // If neither mask held a pixel, a plain blue surface would also give wrong = 0; these counts
  // rule that out.
  EXPECT_GT(yellow, 20);
  EXPECT_GT(black, 0);
  EXPECT_EQ(f.surface.Colour(), Yellow);
}

struct Region {
  int x1, y1, x2, y2;
};

int NonBlue(const Surface& s, Region r) {
  int n = 0;
  for (int y = r.y1; y <= r.y2; ++y) {
    for (int x = r.x1; x <= r.x2; ++x) n += s.Pixel(x, y) != Blue;
  }
  return n;
}

constexpr Region kTopStrip{0, 0, 639, 29};
constexpr Region kLeftStrip{0, 30, 39, 321};
constexpr Region kRightStrip{601, 30, 639, 321};
// Columns 471 to 499 are in neither bottom region; the coverage number is drawn from x 475.
constexpr Region kBottomLeft{0, 322, 470, 349};
constexpr Region kCleared{500, 322, 639, 349};

TEST(DrawHud, PutsLabelsNumbersAndSideTextsOnTheFrame) {
  GameFixture f;
  DrawPlayfield(f.game);
  DrawHud(f.game);
  EXPECT_GT(NonBlue(f.surface, {40, 0, 130, 29}), 0);   // the name
  EXPECT_GT(NonBlue(f.surface, {240, 0, 360, 29}), 0);  // "HIGH SCORE :"
  EXPECT_GT(NonBlue(f.surface, {370, 0, 400, 29}), 0);  // the high score
  EXPECT_GT(NonBlue(f.surface, {480, 0, 550, 29}), 0);  // "SCORE :"
  EXPECT_EQ(NonBlue(f.surface, {560, 0, 639, 29}), 0);  // no score before the first capture
  EXPECT_GT(NonBlue(f.surface, kLeftStrip), 0);
  EXPECT_GT(NonBlue(f.surface, kRightStrip), 0);
  EXPECT_GT(NonBlue(f.surface, kBottomLeft), 0);
  EXPECT_GT(NonBlue(f.surface, kCleared), 0);
  EXPECT_EQ(NonBlue(f.surface, {40, 30, 600, 321}), 561 * 292);  // the red area untouched
  EXPECT_EQ(f.surface.Colour(), White);
}

// A name is typed in code page 437; the HUD's stroke face draws its accented letters plain, and
// a sharp s as "ss" only while the name keeps to the fifteen letters its place is laid out for.
TEST(DrawHud, ShowsANameWithAccentsAsItsPlainLetters) {
  const struct {
    // A hex escape swallows all the hex digits that follow it, so a letter from a to f right after
    // one needs a split literal. The last name has 14 letters before its sharp s: "ss" would make
    // 16, over the fifteen, so a single s is shown.
    const char* typed;
    const char* shown;
  } cases[] = {
      {"Jos\x82", "Jose"},
      {"Wei\xE1", "Weiss"},
      {"\x8Engstr\x94m", "Angstrom"},
      {"ABCDEFGHIJKLMN\xE1", "ABCDEFGHIJKLMNs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    GameFixture typed;
    DrawPlayfield(typed.game);
    typed.game.PlayerName = c.typed;
    DrawHud(typed.game);
    GameFixture shown;
    DrawPlayfield(shown.game);
    shown.game.PlayerName = c.shown;
    DrawHud(shown.game);
    EXPECT_EQ(typed.surface.Pixels(), shown.surface.Pixels());
  }
}

TEST(DrawHud, ShowsOnlyClearedInABonusRound) {
  GameFixture f;
  DrawPlayfield(f.game);
  f.game.BonusRound = true;
  DrawHud(f.game);
  EXPECT_EQ(NonBlue(f.surface, kTopStrip), 0);
  EXPECT_EQ(NonBlue(f.surface, kLeftStrip), 0);
  EXPECT_EQ(NonBlue(f.surface, kRightStrip), 0);
  EXPECT_EQ(NonBlue(f.surface, kBottomLeft), 0);
  EXPECT_GT(NonBlue(f.surface, kCleared), 0);
}

struct UpdateCase {
  HudNumber number;
  const char* longText;
  const char* shortText;
};

std::ostream& operator<<(std::ostream& os, const UpdateCase& c) {
  return os << "\"" << c.longText << "\" then \"" << c.shortText << "\" in number "
            << static_cast<int>(c.number);
}

class UpdateHudNumberTest : public ::testing::TestWithParam<UpdateCase> {};

TEST_P(UpdateHudNumberTest, LeavesTheStripAsIfOnlyTheNewNumberHadEverBeenDrawn) {
  const UpdateCase c = GetParam();
  GameFixture actual;
  DrawPlayfield(actual.game);
  DrawHud(actual.game);
  // The longer text is drawn first, so whatever the second update fails to wipe shows up as
  // differing pixels.
  UpdateHudNumber(actual.game, c.number, c.longText);
  UpdateHudNumber(actual.game, c.number, c.shortText);
  EXPECT_EQ(HudText(actual.game, c.number), c.shortText);

  // The same HUD drawn fresh with the short number in place.
  GameFixture fresh;
  DrawPlayfield(fresh.game);
  // HudText gives access to the stored text itself, so this assignment has to come before DrawHud.
  // The score and the coverage are then drawn by hand at their own places.
  HudText(fresh.game, c.number) = c.shortText;
  DrawHud(fresh.game);
  if (c.number == HudNumber::Score)
    ShadowText(fresh.game, 560, 0, White, FontTriplex, 1, c.shortText);
  if (c.number == HudNumber::Coverage) {
    ShadowText(fresh.game, 475, 330, White, FontTriplex, 1, c.shortText);
  }

  int differ = 0;
  for (std::size_t i = 0; i < actual.surface.Pixels().size(); ++i) {
    differ += actual.surface.Pixels()[i] != fresh.surface.Pixels()[i];
  }
  EXPECT_EQ(differ, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryNumber, UpdateHudNumberTest,
                         ::testing::Values(UpdateCase{HudNumber::HighScore, "88888", " 7"},
                                           UpdateCase{HudNumber::Score, "88888", " 7"},
                                           UpdateCase{HudNumber::Coverage, "88", " 4"},
                                           UpdateCase{HudNumber::Lives, "88", "3"},
                                           UpdateCase{HudNumber::Level, "88", "9"}));

TEST(UpdateHudNumber, CutsTheTextToItsCapacity) {
  GameFixture f;
  DrawPlayfield(f.game);
  UpdateHudNumber(f.game, HudNumber::Lives, "123");
  EXPECT_EQ(f.game.LivesText, "12");
}

TEST(MessageBox, ClosingPutsBackEveryPixelUnderTheBoxAndItsShadow) {
  GameFixture f;
  Game& g = f.game;
  DrawPlayfield(g);
  DrawHud(g);
  ResetPlayer(g);
  // Something of every kind under the box: trail lines, the frame, HUD text, the marker.
  g.surface.SetDrawMode(Xor);
  g.surface.SetColour(LightCyan);
  g.surface.DrawLine(300, 250, 300, 327);
  g.surface.DrawLine(260, 300, 420, 300);
  // This has to be a copy, as the surface goes on changing; the last loop compares against it.
  const auto before = g.surface.Pixels();

  constexpr int x1 = 250, y1 = 280, x2 = 460, y2 = 340;
  MessageBox(g, x1, y1, x2, y2, Blue);
  EXPECT_EQ(g.surface.Pixel(x1, y1), Blue);
  EXPECT_EQ(g.surface.Pixel(x2, y2), Blue);
  // The shadow is the box moved 10 right and 5 down, so it ends at 470, 345. The last two points
  // checked, 255, 343 and 465, 282, lie left of it and above it and must be unchanged.
  EXPECT_EQ(g.surface.Pixel(x2 + 10, y2 + 5), Black);  // the shadow's far corner
  EXPECT_EQ(g.surface.Pixel(x1 + 10, y2 + 5), Black);
  EXPECT_EQ(g.surface.Pixel(x1 + 5, y2 + 3), before[(y2 + 3) * kSurfaceWidth + x1 + 5]);
  EXPECT_EQ(g.surface.Pixel(x2 + 5, y1 + 2), before[(y1 + 2) * kSurfaceWidth + x2 + 5]);
  ShadowText(g, x1 + 10, y1 + 10, Yellow, FontBitmap, 1, "The meanies just got you.");
  EXPECT_FALSE(g.SavedBox.empty());

  // Closing the box waits for a key; with none typed the read would end in ScriptEnd.
  f.machine.Type({'q'});
  CloseMessageBox(g, "       Press Any Key", x1 + 10, y1 + 40, x1, y1);

  EXPECT_EQ(g.LastKey, 'q');
  EXPECT_TRUE(g.SavedBox.empty());
  int differ = 0;
  for (std::size_t i = 0; i < before.size(); ++i) differ += g.surface.Pixels()[i] != before[i];
  EXPECT_EQ(differ, 0);
}

}  // namespace
}  // namespace zorbik

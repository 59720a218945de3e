// The fixed screens, drawn by the game on the headless machine with a fixed clock, compared pixel
// for pixel with the pictures in tests/golden/: any text moved, misspelt, recoloured or drawn at
// another size fails here. Text screens are drawn through the same cell renderer as the desktop,
// in the phase where blinking text shows.
#include "golden.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "desktop/png_file.h"
#include "levels/levels.h"
#include "levels_support.h"
#include "scores/scores.h"
#include "screens/signin.h"
#include "screens/text_screens.h"
#include "temp_cwd.h"
#include "timing/calibration.h"

namespace zorbik {
namespace {

// What the display shows now, as the desktop would draw it.
std::unique_ptr<Raster> Shown(const GameFixture& f) {
  auto frame = std::make_unique<Frame>();
  frame->graphics = f.surface.GraphicsShown();
  if (frame->graphics) {
    frame->pixels = f.surface.Pixels();
  } else {
    frame->cells = f.console.Cells();
    frame->cursorColumn = f.console.CursorColumn();
    frame->cursorRow = f.console.CursorRow();
    frame->cursorVisible = f.console.CursorVisible();
  }
  auto raster = std::make_unique<Raster>();
  RenderFrame(*frame, true, true, *raster);
  return raster;
}

// A game in play whose HUD shows a number in every place.
void ShowHud(PlayingGame& f, bool bonusRound) {
  Game& g = f.game;
  g.PlayerName = "ZAPHOD";
  g.SpeedText = "5";
  g.Lives = 4;
  g.LivesText = "4";
  g.Level = 3;
  g.LevelText = "3";
  g.HighScore = 12345;
  g.HighScoreText = "12345";
  g.BonusRound = bonusRound;
  f.Redraw();
  if (!bonusRound) UpdateHudNumber(g, HudNumber::Score, FormatReal(2860, 5));
  UpdateHudNumber(g, HudNumber::Coverage, FormatReal(7, 2));
}

TEST(Golden, Hud) {
  PlayingGame f;
  ShowHud(f, false);
  EXPECT_TRUE(MatchesGolden(*Shown(f), "hud"));
}

TEST(Golden, HudInABonusRound) {
  PlayingGame f;
  ShowHud(f, true);
  EXPECT_TRUE(MatchesGolden(*Shown(f), "hud_bonus_round"));
}

TEST(Golden, TitleScreen) {
  GameFixture f;
  f.surface.LeaveGraphics();
  TitleScreen(f.game);
  EXPECT_TRUE(MatchesGolden(*Shown(f), "title"));
}

TEST(Golden, ScoreScreen) {
  GameFixture f;
  const HighScoreEntry rows[7] = {
      {"ZAPHOD", 123456, 12}, {"TRILLIAN", 45210, 9}, {"FORD", 9870, 5}, {"ARTHUR", 2860, 3},
      {"MARVIN", 410, 1},     {"NoName", 0, 0},       {"NoName", 0, 0},
  };
  for (int i = 0; i < 7; ++i) f.game.HighScoreTable[i] = rows[i];
  f.surface.LeaveGraphics();
  f.machine.Type({'x'});  // a key with a character: no reset
  ScoreScreen(f.game);
  EXPECT_TRUE(MatchesGolden(*Shown(f), "scores"));
}

// The score screen of a file no game wrote: what it shows keeps to the panel's columns.
void ShowScoresOfFile(const std::string& bytes, const std::string& golden) {
  TempCwd cwd;
  std::ofstream(kScoreFile, std::ios::binary) << bytes;
  GameFixture f;
  LoadScores(f.game);
  f.surface.LeaveGraphics();
  f.machine.Type({'x'});
  ScoreScreen(f.game);
  EXPECT_TRUE(MatchesGolden(*Shown(f), golden));
  std::ifstream in(kScoreFile, std::ios::binary);
  const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, bytes) << "looking changes nothing in the file";
}

TEST(Golden, ScoreScreenOfANameOf255Characters) {
  std::string name;
  for (int i = 0; name.size() < 255; ++i) name += static_cast<char>('A' + i % 26);
  std::string file = name + "\r\n 4.5210000000E+04\r\n9\r\n";
  file += "FORD\r\n 9.8700000000E+03\r\n5\r\n";
  for (int i = 0; i < 5; ++i) file += "NoName\r\n 0.0000000000E+00\r\n0\r\n";
  ShowScoresOfFile(file, "scores_long_name");
}

TEST(Golden, ScoreScreenOfAFileOfNuls) {
  ShowScoresOfFile(std::string(90'000, '\0'), "scores_nul_file");
}

// The play-again menu when leaving could not save: the box tells why, a key closes it.
TEST(Golden, PlayAgainMenuWithAFailedSave) {
  TempCwd cwd;
  std::filesystem::create_directory(kScoreFile);  // no table can be written there
  GameFixture f;
  f.game.PlayerName = "ZAPHOD";
  f.game.HighScore = 2860;
  f.game.ResultUnsaved = true;
  f.machine.Type({'N'});
  testing::internal::CaptureStderr();
  EXPECT_THROW(PlayAgainMenu(f.game), ScriptEnd);  // the box waits for a key none gives
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "zorbik: The high scores could not be saved: zorbik.scr is a folder\n");
  EXPECT_TRUE(MatchesGolden(*Shown(f), "save_failed"));
}

// F1 on the score screen with no table that can be written: the box on the panel says why.
TEST(Golden, ScoreScreenWithAFailedReset) {
  TempCwd cwd;
  std::filesystem::create_directory(kScoreFile);
  GameFixture f;
  f.surface.LeaveGraphics();
  f.machine.Type({0, 59});  // F1
  testing::internal::CaptureStderr();
  EXPECT_THROW(ScoreScreen(f.game), ScriptEnd);  // the box waits for a key none gives
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(MatchesGolden(*Shown(f), "scores_reset_failed"));
}

constexpr const char* kAnswers = "ZAPHOD\r5\rY\r1\r";

TEST(Golden, SignIn) {
  GameFixture f;
  f.machine.TypeText(kAnswers);
  SignInScreen(f.game);
  EXPECT_TRUE(MatchesGolden(*Shown(f), "signin"));
}

// The change form, looked at while it complains about a speed that is no number.
TEST(Golden, SignInChangesWithAComplaint) {
  int64_t beepStart = -1;
  for (const bool look : {false, true}) {
    GameFixture f;
    f.machine.TypeText(kAnswers);
    SignInScreen(f.game);
    f.game.LastKey = 'R';
    f.machine.TypeText("x\r");
    if (look) f.machine.SetTimeBudget(beepStart + 500);  // in the silence after the beep
    EXPECT_THROW(SignInScreen(f.game), ScriptEnd);
    if (!look) {
      for (const ToneRecord& t : f.machine.Tones()) {
        if (t.hz == 400) beepStart = t.startMs;
      }
      ASSERT_GE(beepStart, 0) << "the wrong answer beeps";
    } else {
      EXPECT_TRUE(MatchesGolden(*Shown(f), "signin_changes"));
    }
  }
}

TEST(Golden, Stopwatch) {
  GameFixture f;
  DrawStopwatch(f.game);
  EXPECT_TRUE(MatchesGolden(*Shown(f), "stopwatch"));
}

// The last frame the calibration shows: both hands of the second sweep on the dial.
TEST(Golden, StopwatchHands) {
  GameFixture f;
  SpeedCalibration(f.game);
  auto raster = std::make_unique<Raster>();
  RenderFrame(f.machine.LastFrame(), true, true, *raster);
  EXPECT_TRUE(MatchesGolden(*raster, "stopwatch_hands"));
}

struct PanelCase {
  const char* golden;
  int16_t level;
  bool bonusRound;
  int16_t gameType;
  double coverage;
};

// Each kind of level-end panel, looked at while its "Press any key" shows (no key comes).
const PanelCase kPanels[] = {
    {"level_end", 1, false, 1, 66},             // a level bonus, a life, the next level
    {"level_end_bonus_next", 2, false, 1, 61},  // a bonus round follows
    {"bonus_round_end", 2, true, 1, 30},        // the bonus round's award
    {"level_end_double", 9, false, 2, 51},      // the meanies double
    {"game_complete", 40, false, 1, 51},        // the last level
};

void PrintTo(const PanelCase& c, std::ostream* out) {
  *out << c.golden;
}

class GoldenPanel : public ::testing::TestWithParam<PanelCase> {};

TEST_P(GoldenPanel, MatchesItsPicture) {
  const PanelCase& c = GetParam();
  PlayingGame f;
  Game& g = f.game;
  g.PlayerName = "ZAPHOD";
  g.Level = c.level;
  g.LevelText = std::to_string(c.level);
  g.BonusRound = c.bonusRound;
  g.GameType = c.gameType;
  g.Coverage = c.coverage;
  g.Score = 2100;
  g.LevelStartScore = 1500;
  f.StopAfter(5000);
  ASSERT_FALSE(f.Run([&] { CompleteLevel(g); })) << "the panel waits for a key";
  EXPECT_TRUE(MatchesGolden(*Shown(f), c.golden));
}

INSTANTIATE_TEST_SUITE_P(Golden, GoldenPanel, ::testing::ValuesIn(kPanels),
                         [](const auto& info) { return std::string(info.param.golden); });

// The comparison itself: a picture survives its PNG, a colour outside the palette is refused, and
// a changed picture is reported by its first differing pixel and the count, with the pictures
// written for a look.
TEST(GoldenPictures, RoundTripAndReportTheDifferences) {
  TempCwd cwd;
  auto picture = std::make_unique<Raster>();
  for (std::size_t i = 0; i < picture->size(); ++i)
    (*picture)[i] = static_cast<uint8_t>((i * 7 + i / 640 * 3) % 16);
  const std::filesystem::path path = cwd.Dir() / "all.png";
  ASSERT_TRUE(WritePalettePng(path, *picture));
  auto back = std::make_unique<Raster>();
  std::string error;
  ASSERT_TRUE(ReadPalettePng(path, *back, error)) << error;
  EXPECT_TRUE(*back == *picture);

  // An RGB picture with one colour that is no palette colour.
  std::vector<uint8_t> rgb(kSurfaceWidth * kSurfaceHeight * 3, 0);
  rgb[(5 * kSurfaceWidth + 9) * 3] = 1;
  const std::filesystem::path odd = cwd.Dir() / "odd.png";
  ASSERT_TRUE(WritePng(odd, kSurfaceWidth, kSurfaceHeight, rgb));
  EXPECT_FALSE(ReadPalettePng(odd, *back, error));
  EXPECT_NE(error.find("(9, 5)"), std::string::npos) << error;

  if (GoldenUpdateRequested()) GTEST_SKIP() << "goldens being written";
  GameFixture f;
  DrawStopwatch(f.game);
  auto changed = Shown(f);
  (*changed)[static_cast<std::size_t>(181) * kSurfaceWidth + 306] = LightRed;
  (*changed)[static_cast<std::size_t>(300) * kSurfaceWidth + 600] = Yellow;
  const std::filesystem::path diff =
      std::filesystem::path(ZORBIK_GOLDEN_OUT) / "stopwatch.diff.png";
  std::filesystem::remove(diff);
  const ::testing::AssertionResult result = MatchesGolden(*changed, "stopwatch");
  ASSERT_FALSE(result);
  const std::string message = result.message();
  EXPECT_NE(message.find("in 2 pixels"), std::string::npos) << message;
  EXPECT_NE(message.find("the first is (306, 181)"), std::string::npos) << message;
  EXPECT_NE(message.find("drawn 12 (LightRed)"), std::string::npos) << message;
  ASSERT_TRUE(std::filesystem::exists(diff));
  ASSERT_TRUE(ReadPalettePng(diff, *back, error)) << error;
  EXPECT_EQ((*back)[static_cast<std::size_t>(300) * kSurfaceWidth + 600], Yellow);
  EXPECT_EQ((*back)[static_cast<std::size_t>(10) * kSurfaceWidth + 10], DarkGray);
  // The stopwatch itself is fine: leave no failure pictures behind that say otherwise.
  std::filesystem::remove(diff);
  std::filesystem::remove(std::filesystem::path(ZORBIK_GOLDEN_OUT) / "stopwatch.actual.png");
}

}  // namespace
}  // namespace zorbik

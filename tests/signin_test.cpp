// The sign-in and options form on the headless machine: its layout, each question's checks, the
// beeps for wrong answers, and the change mode that keeps the name and the first backdrop.
#include "screens/signin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_fixture.h"
#include "pc/palette.h"
#include "screens/text_screens.h"

namespace zorbik {
namespace {

constexpr uint8_t Attr(int fg, int bg) {
  return static_cast<uint8_t>(fg + 16 * bg);
}
constexpr uint8_t kFormAttr = Attr(White, Red);
constexpr uint8_t kFieldAttr = Attr(White, Blue);

int CountTones(const HeadlessMachine& machine, int hz) {
  int n = 0;
  for (const ToneRecord& t : machine.Tones()) n += t.hz == hz ? 1 : 0;
  return n;
}

std::vector<ToneRecord> BeepsOf(const HeadlessMachine& machine) {
  std::vector<ToneRecord> found;
  for (const ToneRecord& t : machine.Tones()) {
    if (t.hz == 400) found.push_back(t);
  }
  return found;
}

struct SignIn : ::testing::Test {
  GameFixture f;
  Game& g = f.game;
  Console& c = f.console;
  HeadlessMachine& m = f.machine;

  // Runs the form; false when the script ran out before it was done.
  bool Run() {
    try {
      SignInScreen(g);
      return true;
    } catch (const ScriptEnd&) {
      return false;
    }
  }

  std::vector<ToneRecord> Beeps() const { return BeepsOf(m); }

  // Every cell of a row's span holds a blank in this attribute.
  void ExpectBlank(int row, int left, int right, uint8_t attribute) const {
    for (int column = left; column <= right; ++column) {
      EXPECT_EQ(c.CharAt(column, row), ' ') << column << "," << row;
      EXPECT_EQ(c.AttributeAt(column, row), attribute) << column << "," << row;
    }
  }
};

TEST_F(SignIn, AsksAllFourQuestionsOnTheForm) {
  m.TypeText("ALICE\r12\rn\r2\r");
  ASSERT_TRUE(Run());
  EXPECT_EQ(g.PlayerName, "ALICE");
  EXPECT_EQ(g.SpeedSetting, 12);
  EXPECT_EQ(g.SignInSpeed, 12);
  EXPECT_EQ(g.SpeedText, "12");
  EXPECT_TRUE(g.SoundOff);
  EXPECT_EQ(g.GameType, 2);
  EXPECT_EQ(g.MeanieCount, 1);
  EXPECT_FALSE(f.surface.GraphicsShown()) << "the form is left in text mode";
  EXPECT_EQ(m.PendingKeys(), 0u);
  EXPECT_TRUE(Beeps().empty());

  // The top row: the date from column 1 and the time from column 68, yellow on red.
  EXPECT_EQ(c.RowText(1, 1, 20), "Friday June 14, 1991");
  EXPECT_NE(c.RowText(1, 68, 80).find("p.m."), std::string::npos) << c.RowText(1);
  for (int column = 1; column <= 80; ++column) {
    EXPECT_EQ(c.AttributeAt(column, 1), Attr(Yellow, Red)) << column;
  }
  // The backdrop of dark shade, black on blue, round the form and its shadow.
  for (const auto& [column, row] : {std::pair{1, 2}, {80, 24}, {5, 12}, {76, 10}, {40, 20}}) {
    EXPECT_EQ(c.CharAt(column, row), 178) << column << "," << row;
    EXPECT_EQ(c.AttributeAt(column, row), Attr(Black, Blue)) << column << "," << row;
  }
  // The shadow box shows right of and below the form.
  ExpectBlank(18, 11, 72, Attr(Black, Black));
  ExpectBlank(10, 71, 72, Attr(Black, Black));
  // The form: a double frame, white on red, under a black title bar.
  ExpectBlank(5, 10, 34, Attr(White, Black));
  ExpectBlank(5, 47, 70, Attr(White, Black));
  EXPECT_EQ(c.CharAt(10, 17), 200);
  EXPECT_EQ(c.CharAt(70, 17), 188);
  EXPECT_EQ(c.CharAt(40, 17), 205);
  EXPECT_EQ(c.CharAt(10, 11), 186);
  EXPECT_EQ(c.CharAt(70, 11), 186);
  EXPECT_EQ(c.AttributeAt(10, 11), kFormAttr);
  ExpectBlank(16, 11, 69, kFormAttr);
  ExpectBlank(25, 1, 80, kFieldAttr);
  // The title, yellow on black.
  EXPECT_EQ(c.RowText(5, 35, 46), "S I G N  I N");
  EXPECT_EQ(c.AttributeAt(35, 5), Attr(Yellow, Black));
  EXPECT_EQ(CountTones(m, 500), 12) << "one click per letter of the title";
  // The prompts end in their colon at column 36, in the form's colours.
  EXPECT_EQ(c.RowText(8, 20, 36), "Y O U R  N A M E:");
  EXPECT_EQ(c.RowText(10, 20, 36), "       S P E E D:");
  EXPECT_EQ(c.RowText(12, 20, 36), "S O U N D  Y / N:");
  EXPECT_EQ(c.RowText(14, 20, 36), "G A M E  T Y P E:");
  for (int row : {8, 10, 12, 14}) EXPECT_EQ(c.AttributeAt(36, row), kFormAttr) << row;
  // The answers in their white-on-blue fields.
  EXPECT_EQ(c.RowText(8, 42, 52), "ALICE      ");
  for (int column = 42; column <= 52; ++column) EXPECT_EQ(c.AttributeAt(column, 8), kFieldAttr);
  EXPECT_EQ(c.RowText(10, 42, 43), "12");
  EXPECT_EQ(c.AttributeAt(43, 10), kFieldAttr);
  EXPECT_EQ(c.AttributeAt(44, 10), kFormAttr) << "the speed field is two cells";
  EXPECT_EQ(c.CharAt(42, 12), 'n');
  EXPECT_EQ(c.AttributeAt(42, 12), kFieldAttr);
  EXPECT_EQ(c.AttributeAt(43, 12), kFormAttr);
  EXPECT_EQ(c.CharAt(42, 14), '2');
  EXPECT_EQ(c.AttributeAt(42, 14), kFieldAttr);
}

TEST_F(SignIn, ANameKeepsFifteenCharactersAndItsEchoRunsOn) {
  m.TypeText("ABCDEFGHIJKLMNOPQRST\r5\rY\r1\r");
  ASSERT_TRUE(Run());
  EXPECT_EQ(g.PlayerName, "ABCDEFGHIJKLMNO");
  EXPECT_EQ(c.RowText(8, 42, 61), "ABCDEFGHIJKLMNOPQRST");
  for (int column = 42; column <= 61; ++column) {
    EXPECT_EQ(c.AttributeAt(column, 8), kFieldAttr) << column;
  }
}

struct SpeedCase {
  const char* typed;
  int16_t speed;
};

TEST_F(SignIn, TheSpeedLineHoldsTwoCharacters) {
  const SpeedCase cases[] = {{"123", 12}, {"0", 0}, {" 7", 7}, {"+9", 9}, {"$F", 15}, {"$1F", 1}};
  for (const SpeedCase& sc : cases) {
    SCOPED_TRACE(sc.typed);
    GameFixture fx;
    fx.machine.TypeText(std::string("BOB\r") + sc.typed + "\rY\r1\r");
    SignInScreen(fx.game);
    EXPECT_EQ(fx.game.SpeedSetting, sc.speed);
    EXPECT_EQ(fx.game.SignInSpeed, sc.speed);
    EXPECT_EQ(fx.game.SpeedText, std::to_string(sc.speed));
  }
}

struct NumberCase {
  const char* answer;
  std::optional<int16_t> value;
};

TEST(WholeNumberAnswer, ReadsBlanksSignDigitsOrHexAndNothingAfter) {
  const NumberCase cases[] = {
      {"12", 12},   {"  5", 5}, {"+7", 7},        {"-3", -3},         {"$1F", 31}, {"$ff", 255},
      {"-$A", -10}, {"007", 7}, {"32767", 32767}, {"-32768", -32768}, {"1a", {}},  {"", {}},
      {"  ", {}},   {"5 ", {}}, {"+", {}},        {"-", {}},          {"$", {}},   {"+-3", {}},
      {"$G", {}},   {"1F", {}}, {"32768", {}},    {"1.5", {}},        {"x", {}},   {"\t5", {}},
  };
  for (const NumberCase& nc : cases) {
    EXPECT_EQ(WholeNumberAnswer(nc.answer), nc.value) << '"' << nc.answer << '"';
  }
}

struct WrongCase {
  const char* name;
  std::string keys;  // the whole script, one wrong answer first
  int row;
  const char* message;
  int messageRight;
};

// Each question: a wrong answer shows its message in white on blue with a 400 Hz beep of
// 300 ms and 500 ms of silence, then the message goes and the question is asked again.
TEST_F(SignIn, WrongAnswersBeepShowTheMessageAndAskAgain) {
  const WrongCase cases[] = {
      {"speed 1a", "BOB\r1a\r7\rY\r1\r", 10, "Please Enter a Number", 65},
      {"speed empty", "BOB\r\r7\rY\r1\r", 10, "Please Enter a Number", 65},
      {"speed blanks", "BOB\r  \r7\rY\r1\r", 10, "Please Enter a Number", 65},
      {"speed -3", "BOB\r-3\r7\rY\r1\r", 10, "Please Enter a Number", 65},
      {"sound empty", "BOB\r7\r\rY\r1\r", 12, "Please Enter Y or N", 65},
      {"sound x", "BOB\r7\rx\rY\r1\r", 12, "Please Enter Y or N", 65},
      {"sound blank first", "BOB\r7\r Y\rY\r1\r", 12, "Please Enter Y or N", 65},
      {"game type 4", "BOB\r7\rY\r4\r1\r", 14, "Please Enter 1, 2, or 3", 68},
      {"game type 0", "BOB\r7\rY\r0\r1\r", 14, "Please Enter 1, 2, or 3", 68},
      {"game type x", "BOB\r7\rY\rx\r1\r", 14, "Please Enter 1, 2, or 3", 68},
      {"game type empty", "BOB\r7\rY\r\r1\r", 14, "Please Enter 1, 2, or 3", 68},
  };
  for (const WrongCase& wc : cases) {
    SCOPED_TRACE(wc.name);
    int64_t beepStart = 0;
    {
      GameFixture fx;
      fx.machine.TypeText(wc.keys);
      SignInScreen(fx.game);
      EXPECT_EQ(fx.game.SpeedSetting, 7);
      EXPECT_FALSE(fx.game.SoundOff);
      EXPECT_EQ(fx.game.GameType, 1);
      EXPECT_EQ(fx.machine.PendingKeys(), 0u);
      const std::vector<ToneRecord> beeps = BeepsOf(fx.machine);
      ASSERT_EQ(beeps.size(), 1u);
      beepStart = beeps[0].startMs;
      EXPECT_EQ(beeps[0].endMs - beeps[0].startMs, 300);
      // The message is gone again: the cells are back to the form's red.
      for (int column = 45; column <= wc.messageRight; ++column) {
        ASSERT_EQ(fx.console.AttributeAt(column, wc.row), Attr(Red, Red)) << column;
        ASSERT_EQ(fx.console.CharAt(column, wc.row), ' ') << column;
      }
    }
    // The same answers again, stopped while the beep sounds and then in the silence after it.
    for (const int64_t into : {int64_t{150}, int64_t{700}}) {
      GameFixture fx;
      fx.machine.TypeText(wc.keys);
      fx.machine.SetTimeBudget(beepStart + into);
      EXPECT_THROW(SignInScreen(fx.game), ScriptEnd);
      const std::string message = wc.message;
      const int right = 45 + static_cast<int>(message.size()) - 1;
      EXPECT_EQ(fx.console.RowText(wc.row, 45, right), message) << into << " ms in";
      EXPECT_EQ(fx.console.AttributeAt(45, wc.row), kFieldAttr);
      EXPECT_EQ(fx.console.AttributeAt(right, wc.row), kFieldAttr);
      EXPECT_EQ(fx.machine.CurrentTone(), into < 300 ? 400 : 0) << into << " ms in";
    }
  }
}

// Two wrong answers in a row: the second beep starts 800 ms after the first, whatever the delay
// unit, since the beep and its silence are fixed times.
TEST(SignInSilence, LastsHalfASecondAtEveryDelayUnit) {
  for (const int16_t unit : {int16_t{1}, int16_t{0}, int16_t{3}}) {
    SCOPED_TRACE(unit);
    GameFixture fx;
    fx.game.DelayUnit = unit;
    fx.machine.TypeText("BOB\r-3\rzz\r$A\rY\r1\r");
    SignInScreen(fx.game);
    EXPECT_EQ(fx.game.SpeedSetting, 10);
    const std::vector<ToneRecord> beeps = BeepsOf(fx.machine);
    ASSERT_EQ(beeps.size(), 2u);
    EXPECT_EQ(beeps[1].startMs - beeps[0].endMs, 500);
    EXPECT_EQ(beeps[1].endMs - beeps[1].startMs, 300);
  }
}

TEST_F(SignIn, TheBeepsSoundWithTheSoundOff) {
  g.DelayUnit = 5;  // the beeps and their pauses do not scale
  m.TypeText("BOB\r5\rN\r9\r3\r");
  ASSERT_TRUE(Run());
  EXPECT_TRUE(g.SoundOff);
  const std::vector<ToneRecord> beeps = Beeps();
  ASSERT_EQ(beeps.size(), 1u);
  EXPECT_EQ(beeps[0].endMs - beeps[0].startMs, 300);
}

struct SoundCase {
  const char* typed;
  bool soundOff;
};

TEST_F(SignIn, OnlyTheFirstCharacterOfTheSoundAnswerCounts) {
  const SoundCase cases[] = {{"Y", false}, {"y", false}, {"YES", false}, {"yo", false},
                             {"N", true},  {"n", true},  {"No", true},   {"NYY", true}};
  for (const SoundCase& sc : cases) {
    SCOPED_TRACE(sc.typed);
    GameFixture fx;
    fx.game.SoundOff = !sc.soundOff;
    fx.machine.TypeText(std::string("BOB\r5\r") + sc.typed + "\r1\r");
    SignInScreen(fx.game);
    EXPECT_EQ(fx.game.SoundOff, sc.soundOff);
    EXPECT_EQ(CountTones(fx.machine, 400), 0) << "no beep";
  }
}

TEST_F(SignIn, GameTypeThreeBringsTheSecondMeanieAndChangeModeKeepsIt) {
  m.TypeText("CAROL\r4\rY\r3\r");
  ASSERT_TRUE(Run());
  EXPECT_EQ(g.GameType, 3);
  EXPECT_EQ(g.MeanieCount, 2);
  const std::string topRow = c.RowText(1);

  // Later, from the play-again menu: the clock and the date have moved on.
  c.Wait(2 * 60 * 60 * 1000);
  m.SetDate({1991, 6, 15, 6});
  const std::string nowTime = TimeText(g);
  ASSERT_EQ(topRow.find(nowTime), std::string::npos) << "the clock must read differently now";
  f.surface.EnterGraphicsMode(1);
  g.LastKey = 'R';
  m.ClearTones();
  m.TypeText("8\rn\r1\r");
  ASSERT_TRUE(Run());

  EXPECT_EQ(g.PlayerName, "CAROL");
  EXPECT_EQ(g.SpeedSetting, 8);
  EXPECT_EQ(g.SignInSpeed, 8);
  EXPECT_EQ(g.SpeedText, "8");
  EXPECT_TRUE(g.SoundOff);
  EXPECT_EQ(g.GameType, 1);
  EXPECT_EQ(g.MeanieCount, 2) << "the new game's set-up lowers it, not the form";
  EXPECT_EQ(m.PendingKeys(), 0u) << "three answers, no name";
  EXPECT_FALSE(f.surface.GraphicsShown());

  EXPECT_EQ(c.RowText(1), topRow) << "the first sign-in's date and time";
  EXPECT_EQ(c.RowText(5, 24, 56), "E N T E R  Y O U R  C H A N G E S");
  EXPECT_EQ(c.AttributeAt(24, 5), Attr(White, Black));
  ExpectBlank(5, 10, 23, Attr(White, Black));
  ExpectBlank(8, 11, 69, kFormAttr);  // no name question
  EXPECT_EQ(c.RowText(10, 20, 36), "       S P E E D:");
  EXPECT_EQ(c.RowText(14, 20, 36), "G A M E  T Y P E:");
  EXPECT_EQ(c.CharAt(2, 12), 178) << "the backdrop";
  ExpectBlank(25, 1, 80, kFieldAttr);
  EXPECT_EQ(CountTones(m, 500), 0) << "no title unrolls in change mode";
}

}  // namespace
}  // namespace zorbik

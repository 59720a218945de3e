// Leaving by closing the window or by a stop signal: the machine raises ProgramExit from a
// blocking call, and a run that played saves its result as N does, once; before any game nothing
// is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "flow/flow.h"
#include "game.h"
#include "headless/headless_machine.h"
#include "scores/scores.h"
#include "temp_cwd.h"

namespace zorbik {
namespace {

// A table of the program's own writing but with LF line ends, which no save of the game writes:
// a file left as it was still reads back byte for byte.
std::string PreparedTable() {
  std::string text = "ANN\n 5.0000000000E+02\n3\n";
  for (int i = 0; i < 6; ++i) text += "NoName\n 0.0000000000E+00\n0\n";
  return text;
}

std::string FileText(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The player: the menus' keys as the game asks for them, a cut straight up from the start point
// once the game looks at the keyboard, and then whatever the case asks; the window is closed the
// moment the case's condition first holds.
class ClosingMachine : public HeadlessMachine {
 public:
  const Game* game = nullptr;
  std::string menuKeys;  // read by the blocking reads, one code each, from the title on
  std::function<bool(const ClosingMachine&, const Game&)> closeWhen;
  std::function<void(ClosingMachine&, const Game&)> duringPlay;
  bool closed = false;
  int16_t lastLevel = 0;

  bool KeyWaiting() override {
    Look();
    if (!closed && game->ResultUnsaved && game->surface.GraphicsShown() && TypedCodes() == 0 &&
        duringPlay) {
      duringPlay(*this, *game);
    }
    return HeadlessMachine::KeyWaiting();
  }
  // Every menu key has been read.
  bool KeysDone() const { return next_ == menuKeys.size() && TypedCodes() == 0; }

  int ReadKeyCode() override {
    Look();
    if (TypedCodes() == 0 && next_ < menuKeys.size()) Type({menuKeys[next_++]});
    return HeadlessMachine::ReadKeyCode();
  }
  void Wait(int ms) override {
    Look();
    HeadlessMachine::Wait(ms);
  }

 private:
  void Look() {
    if (!closed && closeWhen && closeWhen(*this, *game)) {
      closed = true;
      lastLevel = game->Level;
      QuitAt(NowMs());
    }
  }
  std::size_t next_ = 0;
};

struct Program {
  TempCwd cwd;
  ClosingMachine machine;
  Console console{machine};
  Surface surface{[this] { console.SetTextMode(); }};
  Game game{surface, console, machine};

  Program() {
    surface.SetDisplayPresent(machine.DisplayPresent());
    machine.Attach(surface, console);
    machine.SetTimeOfDay({14, 5, 20, 0});
    machine.SetTimeBudget(10 * 60 * 1000);
    machine.game = &game;
    std::ofstream(kScoreFile, std::ios::binary) << PreparedTable();
  }

  // How the run ended: "exit" by ProgramExit with code 0, "return" from RunProgram, or "script".
  std::string Run() {
    try {
      RunProgram(game);
      return "return";
    } catch (const ProgramExit& e) {
      return e.code == 0 ? "exit" : "exit " + std::to_string(e.code);
    } catch (const ScriptEnd&) {
      return "script";
    }
  }
};

using CloseWhen = std::function<bool(const ClosingMachine&, const Game&)>;

bool ScreenHolds(const Game& g, const std::string& text) {
  for (int row = 1; row <= kRows; ++row) {
    if (g.console.RowText(row).find(text) != std::string::npos) return true;
  }
  return false;
}

// Once every menu key has been read and the screen shows the text.
CloseWhen Showing(std::string text) {
  return [text](const ClosingMachine& m, const Game& g) {
    return m.KeysDone() && !g.surface.GraphicsShown() && ScreenHolds(g, text);
  };
}

const std::string kSignIn = std::string(" ") + "CLOSER\r10\rN\r1\r";

// From the start point up to the top frame as a staircase, three steps on and one aside: after
// its first steps such a trail offers the meanies nothing. The cut claims the smaller side.
struct CutUp {
  int onward = 0, aside = 0;
  void operator()(ClosingMachine& m, const Game& g) {
    if (g.HighScore != 0) return;
    if (g.StepX == 0 && g.StepY == 0) {
      if (g.PlayerY == 327) m.Type({'8'});
    } else if (g.StepX != 0) {
      m.Type({'8'});
    } else if (g.TrailSteps >= 2 && ++onward >= 3) {
      onward = 0;
      m.Type({aside++ % 2 == 0 ? 'M' : 'K'});
    }
  }
};

bool Scored(const ClosingMachine&, const Game& g) {
  return g.HighScore > 0 && g.TrailSteps == 0;
}

struct Row {
  std::string name;
  std::string score;
  std::string level;
};

std::vector<Row> Rows(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  std::vector<Row> rows;
  for (std::size_t i = 0; i + 2 < lines.size(); i += 3) {
    rows.push_back({lines[i], lines[i + 1], lines[i + 2]});
  }
  return rows;
}

struct NothingWrittenCase {
  const char* where;
  std::string keys;
  CloseWhen closeWhen;
};

void PrintTo(const NothingWrittenCase& c, std::ostream* out) {
  *out << c.where;
}

class CloseBeforeAnyGame : public ::testing::TestWithParam<NothingWrittenCase> {};

TEST_P(CloseBeforeAnyGame, LeavesTheScoreFileAsItWas) {
  const NothingWrittenCase& c = GetParam();
  Program p;
  p.machine.menuKeys = c.keys;
  p.machine.closeWhen = c.closeWhen;
  EXPECT_EQ(p.Run(), "exit");
  EXPECT_TRUE(p.machine.closed) << c.where;
  EXPECT_EQ(FileText(kScoreFile), PreparedTable()) << c.where;
}

INSTANTIATE_TEST_SUITE_P(
    Places, CloseBeforeAnyGame,
    ::testing::Values(NothingWrittenCase{"the title menu", "", Showing("S P A C E B A R")},
                      NothingWrittenCase{
                          "the demonstration", "R",
                          [](const ClosingMachine&, const Game& g) { return g.DemoMode; }},
                      NothingWrittenCase{"the score screen from the title", "S", Showing("ANN")},
                      NothingWrittenCase{"the first sign-in", " CLO", Showing("CLO")}));

TEST(CloseAfterAGame, DuringPlaySavesTheRunsResultOnTop) {
  Program p;
  p.machine.menuKeys = kSignIn;
  p.machine.duringPlay = CutUp{};
  p.machine.closeWhen = Scored;
  EXPECT_EQ(p.Run(), "exit");
  ASSERT_TRUE(p.machine.closed) << "the cut scored";
  ASSERT_GT(p.game.HighScore, 500) << "a result that goes to the top";
  const std::vector<Row> rows = Rows(FileText(kScoreFile));
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[0].name, "CLOSER");
  EXPECT_EQ(rows[0].score, ScoreFileForm(p.game.HighScore));
  EXPECT_EQ(rows[0].level, "1");
  EXPECT_EQ(rows[1].name, "ANN");
  EXPECT_EQ(rows[2].name, "NoName");
  EXPECT_FALSE(p.game.ResultUnsaved);
}

// The play-again menu after a scoring cut, then the keys of the case; the window is closed once
// the case's condition holds. The result is in the file exactly once, whichever way the run left.
struct AfterMenuCase {
  const char* what;
  std::string menuKeys;
  CloseWhen closeWhen;
  std::string ending;
};

void PrintTo(const AfterMenuCase& c, std::ostream* out) {
  *out << c.what;
}

class LeaveAfterTheMenu : public ::testing::TestWithParam<AfterMenuCase> {};

TEST_P(LeaveAfterTheMenu, EntersTheResultOnce) {
  const AfterMenuCase& c = GetParam();
  Program p;
  p.machine.menuKeys = kSignIn;
  bool escaped = false;
  CutUp cut;
  p.machine.duringPlay = [&](ClosingMachine& m, const Game& g) {
    if (g.HighScore == 0) {
      cut(m, g);
    } else if (!escaped && g.TrailSteps == 0) {
      escaped = true;
      m.Type({27});
      m.TypeText(c.menuKeys);
    }
  };
  p.machine.closeWhen = c.closeWhen;
  EXPECT_EQ(p.Run(), c.ending) << c.what;
  ASSERT_TRUE(escaped) << "the cut scored";
  const std::vector<Row> rows = Rows(FileText(kScoreFile));
  ASSERT_EQ(rows.size(), 7u);
  int entries = 0;
  for (const Row& row : rows) entries += row.name == "CLOSER" ? 1 : 0;
  EXPECT_EQ(entries, 1) << c.what;
  EXPECT_EQ(rows[0].name, "CLOSER");
  EXPECT_EQ(rows[0].score, ScoreFileForm(p.game.HighScore));
  EXPECT_EQ(rows[1].name, "ANN");
}

INSTANTIATE_TEST_SUITE_P(
    Ways, LeaveAfterTheMenu,
    ::testing::Values(AfterMenuCase{"N, which saves", "N", nullptr, "exit"},
                      AfterMenuCase{"closed on the menu itself", "",
                                    [](const ClosingMachine& m, const Game& g) {
                                      return m.KeysDone() && g.LastKey == 27;
                                    },
                                    "exit"},
                      AfterMenuCase{"S, then S again and closed on the score screen", "SxS",
                                    Showing("CLOSER"), "exit"},
                      AfterMenuCase{"Y, and closed during the next game", "Y",
                                    [](const ClosingMachine& m, const Game& g) {
                                      return m.KeysDone() && g.surface.GraphicsShown() &&
                                             g.LastKey == 'Y';
                                    },
                                    "exit"}));

// --- A row is one game ------------------------------------------------------------------------

// One game of a run as it stands when the player leaves it: the level reached and the score.
struct GamePlayed {
  int16_t level;
  double score;
};

// The games of a run, left one after another with ESC and the keys between them; the last is
// left as `ending` says. The row saved is the best game's score with that same game's level.
struct OneGameCase {
  const char* what;
  std::vector<GamePlayed> games;
  std::vector<std::string> between;  // ESC, then these keys, after each game but the last
  std::string ending;                // "N", or "close" (the window, or a stop signal)
  double score;
  std::string level;
};

void PrintTo(const OneGameCase& c, std::ostream* out) {
  *out << c.what;
}

class ARowIsOneGame : public ::testing::TestWithParam<OneGameCase> {};

TEST_P(ARowIsOneGame, TheBestGamesScoreGoesWithThatGamesLevel) {
  const OneGameCase& c = GetParam();
  Program p;
  p.machine.menuKeys = kSignIn;
  std::size_t played = 0;  // games whose state has been reached
  bool last = false;
  p.machine.duringPlay = [&](ClosingMachine& m, const Game&) {
    if (played >= c.games.size()) return;
    // The game reaches its level and its score, as captures and level ends would bring it.
    Game& g = p.game;
    const GamePlayed& now = c.games[played];
    g.Level = now.level;
    g.LevelText = std::to_string(now.level);
    g.Score = now.score;
    if (g.Score > g.HighScore) g.HighScore = g.Score;
    const std::size_t index = played++;
    if (index + 1 < c.games.size()) {
      m.Type({27});
      m.TypeText(c.between[index]);
    } else if (c.ending == "N") {
      m.Type({27});
      m.TypeText("N");
    } else {
      last = true;
    }
  };
  p.machine.closeWhen = [&](const ClosingMachine&, const Game& g) {
    return last && g.surface.GraphicsShown();
  };
  EXPECT_EQ(p.Run(), "exit");
  ASSERT_EQ(played, c.games.size());
  const std::vector<Row> rows = Rows(FileText(kScoreFile));
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[0].name, "CLOSER");
  EXPECT_EQ(rows[0].score, ScoreFileForm(c.score));
  EXPECT_EQ(rows[0].level, c.level);
  int entries = 0;
  for (const Row& row : rows) entries += row.name == "CLOSER" ? 1 : 0;
  EXPECT_EQ(entries, 1);
}

const std::string kChangeAnswers = "10\rN\r1\r";  // the change form: speed, sound, game type

INSTANTIATE_TEST_SUITE_P(
    Paths, ARowIsOneGame,
    ::testing::Values(
        OneGameCase{"one game, N", {{2, 1850}}, {}, "N", 1850, "2"},
        OneGameCase{"one game, closed", {{3, 1850}}, {}, "close", 1850, "3"},
        OneGameCase{"Y, a lower game, N", {{2, 1850}, {1, 400}}, {"Y"}, "N", 1850, "2"},
        OneGameCase{"Y, closed in level 1", {{2, 1850}, {1, 0}}, {"Y"}, "close", 1850, "2"},
        OneGameCase{"R, closed in level 1",
                    {{2, 1850}, {1, 20}},
                    {"R" + kChangeAnswers},
                    "close",
                    1850,
                    "2"},
        OneGameCase{"Y, a better game, N", {{2, 1850}, {3, 2500}}, {"Y"}, "N", 2500, "3"},
        OneGameCase{"Y, a game as good at a higher level, closed",
                    {{2, 1850}, {5, 1850}},
                    {"Y"},
                    "close",
                    1850,
                    "2"},
        OneGameCase{"the best game in the middle, then R and a lower game, closed",
                    {{2, 1850}, {4, 3000}, {1, 100}},
                    {"Y", "R" + kChangeAnswers},
                    "close",
                    3000,
                    "4"},
        OneGameCase{"S looked at between, Y, a lower game, N",
                    {{2, 1850}, {1, 90}},
                    {"SxY"},
                    "N",
                    1850,
                    "2"}));

// --- A failed save is no success -----------------------------------------------------------------

// The run ends as the case says with no table that can be written (a folder stands in the
// score file's place): the player is told, the run's exit code is 1 and stderr says why.
struct FailedSaveCase {
  const char* what;
  std::string menuKeys;  // after ESC in play
  bool closeOnMenu;
};

void PrintTo(const FailedSaveCase& c, std::ostream* out) {
  *out << c.what;
}

class AFailedSave : public ::testing::TestWithParam<FailedSaveCase> {};

TEST_P(AFailedSave, EndsTheRunWithCode1AndTheReason) {
  const FailedSaveCase& c = GetParam();
  Program p;
  std::filesystem::remove(kScoreFile);
  std::filesystem::create_directory(kScoreFile);
  p.machine.menuKeys = kSignIn;
  bool escaped = false, boxSeen = false;
  CutUp cut;
  p.machine.duringPlay = [&](ClosingMachine& m, const Game& g) {
    if (g.HighScore == 0) {
      cut(m, g);
    } else if (!escaped && g.TrailSteps == 0) {
      escaped = true;
      m.Type({27});
      m.TypeText(c.menuKeys);
    }
  };
  p.machine.closeWhen = [&](const ClosingMachine& m, const Game& g) {
    // A message box is open on the menu.
    if (g.surface.GraphicsShown() && !g.SavedBox.empty()) boxSeen = true;
    return c.closeOnMenu && escaped && m.KeysDone() && g.LastKey == 27;
  };
  testing::internal::CaptureStderr();
  const std::string ending = p.Run();
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(escaped) << "the cut scored";
  EXPECT_EQ(ending, "exit 1") << c.what;
  EXPECT_EQ(said, "zorbik: The high scores could not be saved: zorbik.scr is a folder\n");
  EXPECT_EQ(p.game.SaveFailure, "zorbik.scr is a folder");
  EXPECT_TRUE(std::filesystem::is_directory(kScoreFile));
  EXPECT_EQ(boxSeen, !c.closeOnMenu) << "the box is shown after N, not to a closed window";
}

INSTANTIATE_TEST_SUITE_P(Ways, AFailedSave,
                         ::testing::Values(FailedSaveCase{"N, and a key closes the box", "Nx",
                                                          false},
                                           FailedSaveCase{"closed on the menu", "", true}));

// F1 on the score screen with no table that can be written: a box on the panel says why, a
// key closes it, and the run that then leaves from the title ends with code 1.
TEST(AFailedReset, IsToldOnTheScoreScreen) {
  Program p;
  std::filesystem::remove(kScoreFile);
  std::filesystem::create_directory(kScoreFile);
  std::string said;
  bool boxSeen = false;
  p.machine.menuKeys = std::string("S") + '\0' + char(59) + "x" + char(27);
  p.machine.closeWhen = [&](const ClosingMachine&, const Game& g) {
    if (ScreenHolds(g, "The high scores could not be saved:") &&
        ScreenHolds(g, "zorbik.scr is a folder") && ScreenHolds(g, "Press Any Key")) {
      boxSeen = true;
    }
    return false;
  };
  testing::internal::CaptureStderr();
  int code = -1;
  EXPECT_NO_THROW(code = RunProgram(p.game));
  said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(boxSeen);
  EXPECT_EQ(said, "zorbik: The high scores could not be saved: zorbik.scr is a folder\n");
  EXPECT_EQ(p.game.SaveFailure, "zorbik.scr is a folder");
}

}  // namespace
}  // namespace zorbik

// The game's state: the program-wide variables, the meanies, the trail samples, the bonus lines,
// the high-score table and the random generator, and the devices the game draws on and listens to.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/console.h"
#include "pc/machine.h"
#include "pc/surface.h"
#include "pc/timer_chip.h"

namespace zorbik {

// The 32-bit linear congruential generator: Random(n) gives 0..n-1.
class RandomGenerator {
 public:
  void Seed(uint32_t seed) { seed_ = seed; }
  uint32_t State() const { return seed_; }
  int Next(int n) {
    seed_ = seed_ * 134775813u + 1u;
    if (n <= 0) return 0;
    return static_cast<int>((static_cast<uint64_t>(seed_) * static_cast<uint32_t>(n)) >> 32);
  }

 private:
  uint32_t seed_ = 0;
};

// The most characters a player's name holds, as typed at the sign-in.
constexpr std::size_t kPlayerNameCapacity = 15;

// The seed taken from a time of day: hours, minutes, seconds and hundredths.
uint32_t SeedFromTime(const TimeOfDay& t);

struct MeanieLine {
  int16_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
  int16_t Colour = 0;
};

struct Meanie {
  int16_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
  int16_t DX1 = 0, DY1 = 0, DX2 = 0, DY2 = 0;
  std::array<MeanieLine, 15> History{};  // oldest first
  int16_t HistoryCount = 0;
};

struct TrailPoint {
  int16_t x = 0, y = 0;
};

struct TrailSample {
  TrailPoint P1, P2, P3;
};

// One of the bonus round's four short lines: its left end, its height, its speed and the colour
// of the copy now on the surface.
struct BonusLine {
  int16_t X = 0, XRight = 0, Y = 0;
  int16_t DX = 0, DY = 0;
  int16_t Colour = 0;
};

struct HighScoreEntry {
  std::string Name;
  double Score = 0;
  int16_t Level = 0;
};

// The precision timer's variables, all unsigned 16-bit as the chip arithmetic expects.
struct PrecisionTimer {
  uint16_t Seconds = 0, Milliseconds = 0, Microseconds = 0;  // the last TimerStop
  uint16_t StartTick = 0;
  uint16_t TimerOverhead = 0;  // microseconds of an empty start-stop pair
  bool CalibrateNext = false, AccumulateNext = false;
  uint16_t SavedSeconds = 0, SavedMilliseconds = 0, SavedMicroseconds = 0;
};

struct Game {
  Game(Surface& s, Console& c, Machine& m) : surface(s), console(c), machine(m) {}

  Surface& surface;
  Console& console;
  Machine& machine;
  RandomGenerator random;

  int Random(int n) { return random.Next(n); }
  // A pause of this many delay units in ms, as the 16-bit unsigned count the game has always used.
  int DelayMs(int units) const { return static_cast<uint16_t>(units * DelayUnit); }

  // Program-wide game variables.
  int16_t Lives = 6;
  int16_t Level = 1;
  double Score = 0, HighScore = 0, LevelStartScore = 0, Coverage = 0;
  int16_t SpeedSetting = 10, SignInSpeed = 10;
  int16_t DelayUnit = 1;
  bool Calibrated = false, SoundOff = false, BonusRound = false, DemoMode = false;
  int16_t BonusCountdown = 1000;
  int16_t GameType = 1;
  int16_t MeanieCount = 1;
  std::string PlayerName = "PLAYER";  // up to kPlayerNameCapacity characters
  int LastKey = 0;
  int16_t GraphMode = 1;
  std::string LivesText = "6", LevelText = "1", CoverageText = "0";
  std::string ScoreText = "0", HighScoreText = "0";
  std::string SpeedText = "10";

  // Movement and trail.
  int16_t PlayerX = 320, PlayerY = 327, PrevX = 316, PrevY = 327;
  int16_t StepX = 0, StepY = 0, TargetX = 0, TargetY = 0;
  int16_t AheadColour = 0;
  int16_t TrailSteps = 0;
  int16_t TurnCount = 0;
  std::vector<TrailPoint> TurnList;  // grows past the seven points a trail usually needs
  // Where the trail's first step ended. A turn made right after that step keeps no corner, so
  // taking the trail away cannot find the step's end from the turn list alone.
  TrailPoint FirstStepEnd;

  // Collision detection.
  int16_t SampleCount = 0, NextSampleStep = 1;
  bool Zapped = false, DemoHit = false;
  int16_t HitX = 0, HitY = 0;
  std::array<TrailSample, 277> TrailSamples{};  // used from entry 1

  // Bonus round.
  std::array<BonusLine, 4> BonusLines{};
  bool BonusLinesDrawn = false;  // the next step erases the four lines before it moves them
  std::string CountdownText;

  // Meanies.
  std::array<Meanie, 2> Meanies{};
  int16_t MeanieColour = 0;
  int16_t BonusAward = 0;

  // The precision timer and the chip it reads; a test may point timerChip at a scripted chip.
  PrecisionTimer Timer;
  MachineTimerChip machineTimerChip{machine};
  TimerChip* timerChip = &machineTimerChip;

  // High scores (seven rows).
  std::array<HighScoreEntry, 7> HighScoreTable{};
  // A game has been played in this run and its result is not in the score file yet.
  bool ResultUnsaved = false;
  // HighScore when the game now played began, and the level reached by the game of this run
  // that made HighScore, once a later game has begun: a row of the table is one game.
  double GameStartHighScore = 0;
  int16_t BestGameLevel = 0;
  // Why the last save of the score file failed; empty when it succeeded (or none was made).
  std::string SaveFailure;

  // The pixels under the open message box and its shadow; empty while no box is open.
  std::vector<uint8_t> SavedBox;
};

}  // namespace zorbik

/*
 * Turns a running game into a string of bytes and back, hashes its state, and plays it again from
 * a restored start. VisitGame fixes the order of the game's variables, and the Writer, Reader or
 * Hasher passed to it as Io decides what happens to each. GameStartState puts a header before that
 * walk and the timer chip, graphics flag and text screen after it; RestoreGameStart reads them
 * back in the same order, so the two change together. PlayRecordedGame expects a game that
 * RestoreGameStart has just filled.
 */
#include "flow/recorded_game.h"

#include <cstring>
#include <type_traits>

#include "flow/demo.h"
#include "flow/flow.h"
#include "levels/levels.h"
#include "play/movement.h"
#include "screens/signin.h"

namespace zorbik {

namespace {

constexpr char kStateMagic[4] = {'Z', 'G', 'S', 'T'};
// Bounds on what a start state may hold; a game never comes near them.
constexpr std::size_t kTextLimit = 255;
constexpr std::size_t kTurnListLimit = 1 << 16;
constexpr std::size_t kPageLimit = 16;

// One walk over the game's variables, for writing them, reading them back and hashing them, so
// that the three can never take the fields in different orders.
template <class Io>
void VisitGame(Io& io, Game& g) {
  // The generator gives its seed out by value, so the walk works on a copy and seeds with it
  // again. For writing and hashing that puts the same number back; for reading it installs the
  // stored one.
  uint32_t seed = g.random.State();
  io.Value(seed);
  g.random.Seed(seed);
  io.Value(g.Lives);
  io.Value(g.Level);
  io.Value(g.Score);
  io.Value(g.HighScore);
  io.Value(g.LevelStartScore);
  io.Value(g.Coverage);
  io.Value(g.SpeedSetting);
  io.Value(g.SignInSpeed);
  io.Value(g.DelayUnit);
  io.Value(g.Calibrated);
  io.Value(g.SoundOff);
  io.Value(g.BonusRound);
  io.Value(g.DemoMode);
  io.Value(g.BonusCountdown);
  io.Value(g.GameType);
  io.Value(g.MeanieCount);
  io.Text(g.PlayerName);
  // Goes through a 32-bit copy because the width of int belongs to the platform, and sizeof(T)
  // decides how many bytes are written.
  int32_t lastKey = g.LastKey;
  io.Value(lastKey);
  g.LastKey = lastKey;
  io.Value(g.GraphMode);
  io.Text(g.LivesText);
  io.Text(g.LevelText);
  io.Text(g.CoverageText);
  io.Text(g.ScoreText);
  io.Text(g.HighScoreText);
  io.Text(g.SpeedText);
  for (int16_t* v : {&g.PlayerX, &g.PlayerY, &g.PrevX, &g.PrevY, &g.StepX, &g.StepY, &g.TargetX,
                     &g.TargetY, &g.AheadColour, &g.TrailSteps, &g.TurnCount}) {
    io.Value(*v);
  }
  // The count goes before the points. When reading, turns is replaced by the stored count and the
  // resize makes room for that many; when writing or hashing, the resize is to the size the list
  // already has.
  uint32_t turns = static_cast<uint32_t>(g.TurnList.size());
  io.Value(turns);
  if (!io.Fits(turns, kTurnListLimit)) return;
  g.TurnList.resize(turns);
  for (TrailPoint& p : g.TurnList) io.Value(p.x), io.Value(p.y);
  io.Value(g.FirstStepEnd.x);
  io.Value(g.FirstStepEnd.y);
  io.Value(g.SampleCount);
  io.Value(g.NextSampleStep);
  io.Value(g.Zapped);
  io.Value(g.DemoHit);
  io.Value(g.HitX);
  io.Value(g.HitY);
  for (TrailSample& s : g.TrailSamples) {
    for (TrailPoint* p : {&s.P1, &s.P2, &s.P3}) io.Value(p->x), io.Value(p->y);
  }
  for (BonusLine& b : g.BonusLines) {
    for (int16_t* v : {&b.X, &b.XRight, &b.Y, &b.DX, &b.DY, &b.Colour}) io.Value(*v);
  }
  io.Value(g.BonusLinesDrawn);
  io.Text(g.CountdownText);
  for (Meanie& m : g.Meanies) {
    for (int16_t* v : {&m.X1, &m.Y1, &m.X2, &m.Y2, &m.DX1, &m.DY1, &m.DX2, &m.DY2}) io.Value(*v);
    for (MeanieLine& l : m.History) {
      for (int16_t* v : {&l.X1, &l.Y1, &l.X2, &l.Y2, &l.Colour}) io.Value(*v);
    }
    io.Value(m.HistoryCount);
  }
  io.Value(g.MeanieColour);
  io.Value(g.BonusAward);
  io.Value(g.GameStartHighScore);
  io.Value(g.BestGameLevel);
  PrecisionTimer& t = g.Timer;
  for (uint16_t* v : {&t.Seconds, &t.Milliseconds, &t.Microseconds, &t.StartTick, &t.TimerOverhead,
                      &t.SavedSeconds, &t.SavedMilliseconds, &t.SavedMicroseconds}) {
    io.Value(*v);
  }
  io.Value(t.CalibrateNext);
  io.Value(t.AccumulateNext);
}

// Little-endian bytes.
class Writer {
 public:
  template <class T>
  void Value(const T& v) {
    // A cast would drop the fraction of a double, so its bit pattern is copied instead and all
    // eight bytes are kept.
    if constexpr (std::is_same_v<T, double>) {
      uint64_t bits;
      std::memcpy(&bits, &v, sizeof bits);
      Put(bits, 8);
    } else {
      // The cast extends the sign of a negative number to 64 bits and Put keeps the low bytes: an
      // int16_t of -2 is written as FE FF, which Reader turns back into -2.
      Put(static_cast<uint64_t>(v), sizeof(T));
    }
  }
  void Text(const std::string& s) {
    const std::size_t n = std::min(s.size(), kTextLimit);
    Value(static_cast<uint16_t>(n));
    bytes.append(s, 0, n);
  }
  void Bytes(const uint8_t* p, std::size_t n) { bytes.append(reinterpret_cast<const char*>(p), n); }
  bool Fits(uint64_t, std::size_t) const { return true; }
  std::string bytes;

 private:
  void Put(uint64_t v, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) bytes.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
  }
};

// Reads what Writer wrote; once anything is short or out of bounds, every later read fails too.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  template <class T>
  void Value(T& v) {
    uint64_t raw = 0;
    if constexpr (std::is_same_v<T, double>) {
      if (!Take(raw, 8)) return;
      std::memcpy(&v, &raw, sizeof v);
    } else {
      if (!Take(raw, sizeof(T))) return;
      if constexpr (std::is_same_v<T, bool>) {
        if (raw > 1) ok = false;
        v = raw == 1;
      } else {
        v = static_cast<T>(raw);
      }
    }
  }
  void Text(std::string& s) {
    uint16_t n = 0;
    Value(n);
    // pos_ never passes the end, so the subtraction cannot wrap. ok is looked at first because
    // after a failed Value n is still 0 and would pass the other two tests.
    if (!ok || n > kTextLimit || bytes_.size() - pos_ < n) {
      ok = false;
      return;
    }
    s.assign(bytes_.substr(pos_, n));
    pos_ += n;
  }
  void Bytes(uint8_t* p, std::size_t n) {
    if (!ok || bytes_.size() - pos_ < n) {
      ok = false;
      return;
    }
    std::memcpy(p, bytes_.data() + pos_, n);
    pos_ += n;
  }
  bool Fits(uint64_t n, std::size_t limit) {
    // Returns ok rather than the comparison alone, so an earlier failed read also stops the walk
    // before the resize.
    if (n > limit) ok = false;
    return ok;
  }
  bool AtEnd() const { return pos_ == bytes_.size(); }
  bool ok = true;

 private:
  bool Take(uint64_t& raw, std::size_t n) {
    if (!ok || bytes_.size() - pos_ < n) {
      ok = false;
      return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
      // The inner cast keeps a char above 7F from spreading its sign bit over the higher bytes.
      // The bits are only ORed in, so the caller has to hand over a raw of 0.
      raw |= static_cast<uint64_t>(static_cast<uint8_t>(bytes_[pos_ + i])) << (8 * i);
    }
    pos_ += n;
    return true;
  }
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

// FNV-1a, 32 bits: the checksum a recording carries.
class Hasher {
 public:
  template <class T>
  void Value(const T& v) {
    unsigned char raw[sizeof(T)];
    std::memcpy(raw, &v, sizeof raw);
    Bytes(raw, sizeof raw);
  }
  void Text(const std::string& s) {
    Value(static_cast<uint32_t>(s.size()));
    Bytes(reinterpret_cast<const unsigned char*>(s.data()), s.size());
  }
  void Bytes(const unsigned char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) hash = (hash ^ p[i]) * 16777619u;
  }
  bool Fits(uint64_t, std::size_t) const { return true; }
  uint32_t hash = 2166136261u;
};

// The surface's pixels, eight at a time in four lanes (a byte at a time took 200 us a checksum):
// each lane multiplies its 64-bit little-endian words in, and the lanes fold to 32 bits.
uint32_t PixelHash(const uint8_t* p, std::size_t n) {
  constexpr uint64_t kPrime = 0x100000001B3ull;
  uint64_t lane[4] = {0xCBF29CE484222325ull, 0x84222325CBF29CE4ull, 0x9E3779B97F4A7C15ull,
                      0xC2B2AE3D27D4EB4Full};
  const auto word = [p](std::size_t at) {
    uint64_t w = 0;
    for (int b = 7; b >= 0; --b) w = w << 8 | p[at + static_cast<std::size_t>(b)];
    return w;
  };
  std::size_t i = 0;
  // For 70 bytes this runs twice, taking 64, and the six left over go into lane 0 one by one.
  for (; i + 32 <= n; i += 32) {
    for (std::size_t k = 0; k < 4; ++k) lane[k] = (lane[k] ^ word(i + 8 * k)) * kPrime;
  }
  for (; i < n; ++i) lane[0] = (lane[0] ^ p[i]) * kPrime;
  uint64_t all = 0;
  // Multiplication carries a change only towards the higher bits, so the shift brings the upper
  // ones down before the next multiply.
  for (uint64_t l : lane) all = (all ^ (l >> 29) ^ l) * kPrime;
  return static_cast<uint32_t>(all ^ (all >> 32));
}

// What the game's own code would never have left: a restored state out of these bounds could
// make the game index past its tables.
bool Plausible(const Game& g) {
  // Samples are used from entry 1, so SampleCount is also the index of the last one and has to
  // stay below 277. HistoryCount below is a plain count and may equal the 15 slots.
  if (g.SampleCount < 0 || g.SampleCount >= static_cast<int>(g.TrailSamples.size())) return false;
  for (const Meanie& m : g.Meanies) {
    if (m.HistoryCount < 0 || m.HistoryCount > static_cast<int>(m.History.size())) return false;
  }
  if (g.MeanieCount < 1 || g.MeanieCount > 2) return false;
  if (g.GameType < 1 || g.GameType > 3) return false;
  if (g.PlayerName.size() > kPlayerNameCapacity) return false;
  return true;
}

}  // namespace

// A field added, moved or resized here has to change in RestoreGameStart too, and whether here or
// in VisitGame it calls for another kStartStateVersion.
std::string GameStartState(const Game& g, GameOpening opening, bool coverageCleared) {
  Writer w;
  w.bytes.append(kStateMagic, sizeof kStateMagic);
  w.Value(kStartStateVersion);
  w.Value(static_cast<uint8_t>(opening));
  w.Value(coverageCleared);
  // The walk writes only, so the game is not changed.
  VisitGame(w, const_cast<Game&>(g));
  const MachineTimerChip::State chip = g.machineTimerChip.SaveState();
  w.Value(chip.started);
  w.Value(chip.restartMicros);
  w.Value(chip.ticksAtRestart);
  w.Value(g.surface.GraphicsShown());
  const Console::State c = g.console.SaveState();
  w.Bytes(c.screen.data(), c.screen.size());
  w.Value(static_cast<int16_t>(c.cursorColumn));
  w.Value(static_cast<int16_t>(c.cursorRow));
  w.Value(c.cursorVisible);
  w.Value(c.attribute);
  w.Value(static_cast<uint8_t>(std::min(c.pages.size(), kPageLimit)));
  std::size_t pages = 0;
  for (const auto& [number, cells] : c.pages) {
    if (pages++ == kPageLimit) break;
    w.Value(static_cast<int16_t>(number));
    w.Bytes(cells.data(), cells.size());
  }
  return w.bytes;
}

std::optional<GameStart> RestoreGameStart(Game& g, std::string_view bytes) {
  if (bytes.size() < sizeof kStateMagic ||
      std::memcmp(bytes.data(), kStateMagic, sizeof kStateMagic) != 0) {
    return std::nullopt;
  }
  Reader r(bytes.substr(sizeof kStateMagic));
  uint16_t version = 0;
  r.Value(version);
  // Checked before the walk, so bytes of another version leave the game's variables as they were.
  if (!r.ok || version != kStartStateVersion) return std::nullopt;
  uint8_t opening = 0;
  GameStart start;
  r.Value(opening);
  r.Value(start.coverageCleared);
  if (opening < 1 || opening > 4) return std::nullopt;
  start.opening = static_cast<GameOpening>(opening);
  // Writes straight into g, so the checks further down judge a game already overwritten. The chip,
  // surface and console wait until all of them have passed.
  VisitGame(r, g);
  MachineTimerChip::State chip;
  r.Value(chip.started);
  r.Value(chip.restartMicros);
  r.Value(chip.ticksAtRestart);
  bool graphics = false;
  r.Value(graphics);
  Console::State c;
  r.Bytes(c.screen.data(), c.screen.size());
  int16_t column = 1, row = 1;
  r.Value(column);
  r.Value(row);
  c.cursorColumn = column;
  c.cursorRow = row;
  r.Value(c.cursorVisible);
  r.Value(c.attribute);
  uint8_t pages = 0;
  r.Value(pages);
  if (!r.Fits(pages, kPageLimit)) return std::nullopt;
  for (uint8_t i = 0; i < pages && r.ok; ++i) {
    int16_t number = 0;
    r.Value(number);
    TextCells cells{};
    r.Bytes(cells.data(), cells.size());
    c.pages[number] = cells;
  }
  // The chip's clock as a replay may answer it (see kMicrosLimit in replay/format.h).
  constexpr int64_t kChipMicrosLimit = int64_t{1} << 42;
  if (chip.restartMicros < 0 || chip.restartMicros > kChipMicrosLimit) return std::nullopt;
  // One look at ok covers every read above, because Reader never sets it back to true. Bytes left
  // over at the end are refused too.
  if (!r.ok || !r.AtEnd() || !Plausible(g)) return std::nullopt;
  g.machineTimerChip.RestoreState(chip);
  g.timerChip = &g.machineTimerChip;
  g.surface.ResetState();
  if (graphics) {
    g.surface.EnterGraphicsMode(g.GraphMode);
  } else {
    g.surface.LeaveGraphics();
  }
  g.console.RestoreState(c);
  return start;
}

uint32_t GameChecksum(const Game& g) {
  Hasher h;
  VisitGame(h, const_cast<Game&>(g));
  const auto& pixels = g.surface.Pixels();
  // The timer chip, the text screen and the high-score table are in neither hash, so a difference
  // there alone leaves the checksum equal.
  return h.hash ^ PixelHash(pixels.data(), pixels.size());
}

void NoteGameBegins(Game& g, GameOpening opening, bool coverageCleared) {
  // The state has to be taken before the opening runs, because PlayRecordedGame runs the sign-in
  // or set-up again on top of it.
  g.machine.NoteGameBegins(GameStartState(g, opening, coverageCleared));
}

void NoteGameEnds(Game& g, bool cutShort) {
  GameSummary s;
  s.name = g.PlayerName;
  s.speed = g.SignInSpeed;
  s.soundOff = g.SoundOff;
  s.gameType = g.GameType;
  s.delayUnit = g.DelayUnit;
  s.score = g.Score;
  s.highScore = g.HighScore;
  s.level = g.Level;
  s.cutShort = cutShort;
  s.checksum = GameChecksum(g);
  g.machine.NoteGameEnds(s);
}

void NoteCheckpoint(Game& g) {
  // Asking first spares the walk and the hash of the whole surface at steps where no checksum is
  // due.
  if (g.machine.CheckpointDue()) g.machine.NoteCheckpoint(GameChecksum(g));
}

void PlayRecordedGame(Game& g, const GameStart& start) {
  switch (start.opening) {
    case GameOpening::Demonstration:
      Demonstration(g);
      return;
    case GameOpening::SignIn:
      OpenGame(g);
      break;
    case GameOpening::ChangedOptions:
    case GameOpening::SameOptions:
      // As the play-again menu ends: the options asked again on R, a new game set up, and the
      // marker put back by whoever called the menu.
      if (start.opening == GameOpening::ChangedOptions) SignInScreen(g);
      SetUpNewGame(g);
      if (start.coverageCleared) g.Coverage = 0;
      ResetPlayer(g);
      break;
  }
  // MainLoop has no way out of its own; an exception thrown from a call inside it ends the replay.
  MainLoop(g);
}

}  // namespace zorbik

// The soak: the whole program on the headless machine, run after run in one directory, driven by
// random keys (arrows, letters, digits, Space, Return, Esc, the menu letters, the function keys,
// Insert, Delete, Alt and Ctrl codes, bursts past the key buffer's 15) and by a player who signs
// in and cuts the field until levels end. Now and then the window is closed. After every run the
// score file must be whole: 21 lines ended by CR LF, three a row, best first, in the exponent
// form, nothing else left in the directory, and the run's result in it when the run was left.
// Every game is recorded, and each recording must replay to the same end.
//
// Usage: zorbik_soak [--minutes M | --hours H] SEED...
// Each seed runs for that much virtual time (default 3 minutes). Exits 1 on the first fault.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "flow/flow.h"
#include "game.h"
#include "headless/headless_machine.h"
#include "pc/console.h"
#include "pc/surface.h"
#include "replay/format.h"
#include "replay/recorder.h"
#include "replay/run.h"
#include "scores/scores.h"
#include "soak/cutting_player.h"

namespace zorbik {
namespace {

namespace fs = std::filesystem;

constexpr int kEsc = 27;
using cutting::kBottomLane;
using cutting::kTopLane;

// What a soak of one seed saw.
struct Tally {
  int64_t virtualMs = 0;
  int runs = 0, exits = 0, quits = 0, budgetEnds = 0;
  int games = 0, levelsEnded = 0, bestLevel = 0;
  int64_t keys = 0, bursts = 0;
  double bestScore = 0;
  int replays = 0;
};

// Scan codes of keys without a character, and the Alt letters (Alt+Q to Alt+M).
constexpr int kScanCodes[] = {72, 80, 75, 77, 71, 79, 73, 81, 82, 83,            // cursor block
                              59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 133, 134,  // F1-F12
                              16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 30,  31,  32,
                              33, 34, 35, 36, 37, 38, 44, 45, 46, 47, 48,  49,  50};

class SoakMachine : public HeadlessMachine {
 public:
  SoakMachine(std::seed_seq& seed, Tally& tally, int64_t budgetMs) : rng_(seed), tally_(tally) {
    // Half the runs are ended by a closed window or a stop signal, at a time of their own.
    const int64_t span = std::clamp<int64_t>(budgetMs, 60'000, 20 * 60'000);
    if (Chance(500)) quitAtMs_ = std::uniform_int_distribution<int64_t>(0, span)(rng_);
  }

  const Game* game = nullptr;
  bool quitSent = false;

  bool KeyWaiting() override {
    Drive(false);
    ++looks_;
    return HeadlessMachine::KeyWaiting();
  }
  int ReadKeyCode() override {
    looks_ = 0;
    Drive(true);
    return HeadlessMachine::ReadKeyCode();
  }
  void Wait(int ms) override {
    looks_ = 0;
    Drive(false);
    HeadlessMachine::Wait(ms);
  }
  void WaitRetrace() override {
    looks_ = 0;
    Drive(false);
    HeadlessMachine::WaitRetrace();
  }

 private:
  int Roll(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool Chance(int inThousand) { return Roll(1000) < inThousand; }

  void Key(int code) {
    KeyAt(NowMs(), code);
    ++tally_.keys;
  }
  void Scan(int scan) {
    ScanAt(NowMs(), scan);
    ++tally_.keys;
  }
  void Typed(int code) {
    Type({code});
    lastTypedMs_ = NowMs();
    ++tally_.keys;
  }
  void TypedText(const std::string& text) {
    for (char c : text) Typed(static_cast<unsigned char>(c));
  }

  // A key of any kind, as a hand on the whole keyboard might press it.
  void RandomKey() {
    switch (Roll(12)) {
      case 0:
        Scan(kScanCodes[Roll(static_cast<int>(std::size(kScanCodes)))]);
        break;
      case 1:
        Scan(72 + 8 * Roll(2));  // up or down
        break;
      case 2:
        Key("NYSRnysr"[Roll(8)]);
        break;
      case 3:
        Key("HPMK8264"[Roll(8)]);
        break;
      case 4:
        Key(' ');
        break;
      case 5:
        Key(Chance(500) ? 13 : kEsc);
        break;
      case 6:
        Key(1 + Roll(26));  // Ctrl+letter
        break;
      case 7:
        Key('0' + Roll(10));
        break;
      case 8:
        Key(8 + Roll(2));  // Backspace, Tab
        break;
      default:
        Key('A' + Roll(26) + (Chance(500) ? 32 : 0));
        break;
    }
  }

  void Chaos() {
    if (NowMs() < nextChaosMs_) return;
    if (Chance(40)) {
      // A burst: more keys at once than the buffer holds.
      ++tally_.bursts;
      const int n = 16 + Roll(20);
      for (int i = 0; i < n; ++i) RandomKey();
    } else {
      RandomKey();
    }
    nextChaosMs_ = NowMs() + Roll(chaosGapMs_);
  }

  // The answer a player gives to a screen that waits for a key.
  void Answer() {
    const Game& g = *game;
    if (g.DemoMode || g.surface.GraphicsShown()) {
      Typed(Chance(900) ? ' ' : 'x');
      return;
    }
    if (g.console.RowText(22).find("S P A C E") != std::string::npos) {
      const int r = Roll(100);
      Typed(r < 80 ? ' ' : r < 88 ? 'R' : r < 96 ? 'S' : r < 98 ? 'x' : kEsc);
      return;
    }
    switch (g.console.CursorRow()) {
      case 8: {  // the name
        std::string name;
        const int length = 1 + Roll(15);
        for (int i = 0; i < length; ++i) name += static_cast<char>('A' + Roll(26));
        TypedText(name + "\r");
        return;
      }
      case 10:  // the speed
        TypedText(std::to_string(Chance(100) ? Roll(3) : 3 + Roll(25)) + "\r");
        return;
      case 12:
        TypedText(Chance(500) ? "N\r" : "Y\r");
        return;
      case 14:
        TypedText(std::string(1, static_cast<char>('1' + Roll(3))) + "\r");
        return;
      default:
        // The score screen: F1 now and then, which resets the table.
        if (Chance(100)) {
          Type({0, 59});
          lastTypedMs_ = NowMs();
        } else {
          Typed('x');
        }
        return;
    }
  }

  // The cutting player, at each look during play.
  void Play() {
    if (TypedCodes() != 0) return;
    if (const int key = player_.Next(*game, NowMs(), lastTypedMs_)) Typed(key);
  }

  void Drive(bool blockingRead) {
    if (game == nullptr) return;
    const Game& g = *game;
    if (NowMs() >= modeEndsMs_) {
      chaos_ = Chance(300);
      chaosGapMs_ = 1 + Roll(Chance(500) ? 300 : 3000);
      modeEndsMs_ = NowMs() + 2000 + Roll(chaos_ ? 15'000 : 40'000);
    }
    if (!quitSent && quitAtMs_ >= 0 && NowMs() >= quitAtMs_) {
      quitSent = true;
      QuitAt(NowMs());
      return;
    }
    if (chaos_) Chaos();
    if (g.Level > tally_.bestLevel) tally_.bestLevel = g.Level;
    const int part = g.Level * 2 + (g.BonusRound ? 1 : 0);
    if (part > part_ && part_ != 0) ++tally_.levelsEnded;
    part_ = std::max(part_, part);
    if (blockingRead) {
      if (TypedCodes() == 0 && BufferedKeys() == 0) Answer();
      return;
    }
    if (!g.surface.GraphicsShown() || g.DemoMode) return;
    // A loop that only looks (a "press any key" of a level end): a key after a while.
    if (looks_ > 300 && TypedCodes() == 0 && BufferedKeys() == 0) {
      Typed(' ');
      return;
    }
    // Nothing asked of the player for a while: a menu, most likely. Play on, mostly.
    if (NowMs() - lastTypedMs_ > 4000 && TypedCodes() == 0) {
      const int r = Roll(100);
      Typed(r < 60 ? 'Y' : r < 70 ? 'N' : r < 80 ? 'S' : r < 88 ? 'R' : ' ');
      return;
    }
    if (!chaos_) Play();
  }

  std::mt19937_64 rng_;
  Tally& tally_;
  bool chaos_ = false;
  int chaosGapMs_ = 100;
  int64_t modeEndsMs_ = 0, nextChaosMs_ = 0, lastTypedMs_ = 0;
  int64_t looks_ = 0;
  int64_t quitAtMs_ = -1;
  int part_ = 0;
  cutting::CuttingPlayer player_{{[this] { return Roll(130); }, [this] { return Roll(2); }}};
};

// --- The score file, read by its format alone -----------------------------------------------

struct FileRow {
  std::string name, score, level;
};

std::string FileText() {
  std::ifstream in(kScoreFile, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool ExponentForm(const std::string& s) {
  if (s.size() != 17 || (s[0] != ' ' && s[0] != '-') || s[2] != '.' || s[13] != 'E' ||
      (s[14] != '+' && s[14] != '-')) {
    return false;
  }
  for (int i : {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15, 16}) {
    if (s[static_cast<std::size_t>(i)] < '0' || s[static_cast<std::size_t>(i)] > '9') return false;
  }
  return true;
}

bool WholeNumber(const std::string& s) {
  const std::size_t digits = s.starts_with('-') ? 1 : 0;
  if (s.size() <= digits || s.size() > digits + 5) return false;
  if (s[digits] == '0' && s.size() > digits + 1) return false;
  if (!std::all_of(s.begin() + static_cast<long>(digits), s.end(),
                   [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  const long value = std::stol(s);
  return value >= -32768 && value <= 32767 && !(digits == 1 && value == 0);
}

// The rows of a whole file, or the fault that makes it not whole.
std::string ReadRows(const std::string& text, std::vector<FileRow>& rows) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) return "a last line without CR LF";
    std::string line = text.substr(at, end - at);
    if (line.find_first_of("\r\n") != std::string::npos) return "a lone CR or LF in a line";
    lines.push_back(line);
    at = end + 2;
  }
  if (lines.size() != 21) return std::to_string(lines.size()) + " lines, not 21";
  rows.clear();
  for (std::size_t i = 0; i < 21; i += 3) {
    FileRow row{lines[i], lines[i + 1], lines[i + 2]};
    if (row.name.size() > 255) return "a name longer than 255";
    if (!ExponentForm(row.score))
      return "score line \"" + row.score + "\" not in the exponent form";
    if (!WholeNumber(row.level)) return "level line \"" + row.level + "\" not a whole number";
    rows.push_back(row);
  }
  for (std::size_t i = 1; i < rows.size(); ++i) {
    if (std::stod(rows[i].score) > std::stod(rows[i - 1].score)) return "rows not best first";
  }
  return "";
}

std::string ResetTable() {
  std::string text;
  for (int i = 0; i < 7; ++i) text += "NoName\r\n" + ScoreFileForm(0) + "\r\n0\r\n";
  return text;
}

// --- One seed -----------------------------------------------------------------------------------

struct RunEnd {
  enum Kind { Returned, Exit, Budget } kind;
};

bool SoakSeed(uint64_t seed, int64_t virtualMs, Tally& tally) {
  std::seed_seq seedSeq{seed};
  std::mt19937_64 rng(seedSeq);
  while (tally.virtualMs < virtualMs) {
    const std::string before = fs::exists(kScoreFile) ? FileText() : "";
    std::seed_seq runSeed{rng(), rng()};
    SoakMachine machine(runSeed, tally, virtualMs - tally.virtualMs);
    // Every game is recorded, and must replay to the same end.
    Recorder recorder(machine);
    std::vector<Recording> recorded;
    recorder.OnGameEnded([&](const Recording& r) { recorded.push_back(r); });
    Console console(recorder);
    Surface surface([&] { console.SetTextMode(); });
    Game game(surface, console, recorder);
    surface.SetDisplayPresent(machine.DisplayPresent());
    machine.Attach(surface, console);
    machine.game = &game;
    const int hour = static_cast<int>(rng() % 24), minute = static_cast<int>(rng() % 60);
    machine.SetTimeOfDay(
        {hour, minute, static_cast<int>(rng() % 60), static_cast<int>(rng() % 100)});
    machine.SetTimeBudget(virtualMs - tally.virtualMs);
    machine.SetCallBudget(2'000'000'000);

    RunEnd end{RunEnd::Budget};
    try {
      RunProgram(game);
      end.kind = RunEnd::Returned;
    } catch (const ProgramExit& e) {
      if (e.code != 0) {
        std::fprintf(stderr, "seed %llu run %d: exit code %d\n",
                     static_cast<unsigned long long>(seed), tally.runs + 1, e.code);
        return false;
      }
      end.kind = RunEnd::Exit;
    } catch (const ScriptEnd&) {
      end.kind = RunEnd::Budget;
      if (machine.NowMs() < virtualMs - tally.virtualMs) {
        std::fprintf(stderr,
                     "seed %llu run %d: the player let the game wait with no key at %lld ms\n",
                     static_cast<unsigned long long>(seed), tally.runs + 1,
                     static_cast<long long>(machine.NowMs()));
        return false;
      }
    }
    ++tally.runs;
    tally.virtualMs += std::max<int64_t>(machine.NowMs(), 1);
    if (end.kind == RunEnd::Exit) ++tally.exits;
    if (end.kind == RunEnd::Exit && machine.quitSent) ++tally.quits;
    if (end.kind == RunEnd::Budget) ++tally.budgetEnds;
    if (game.HighScore > 0) ++tally.games;
    tally.bestScore = std::max(tally.bestScore, game.HighScore);

    const auto fault = [&](const std::string& what) {
      std::fprintf(stderr, "seed %llu run %d at %lld ms of virtual time: %s\n",
                   static_cast<unsigned long long>(seed), tally.runs,
                   static_cast<long long>(machine.NowMs()), what.c_str());
      return false;
    };
    for (const auto& entry : fs::directory_iterator(fs::current_path())) {
      if (entry.path().filename() != kScoreFile) {
        return fault("a stray file: " + entry.path().filename().string());
      }
    }
    for (std::size_t i = 0; i < recorded.size(); ++i) {
      ReplayFault broken;
      const auto back = DecodeReplay(EncodeReplay(recorded[i]), broken);
      if (!back) return fault("game " + std::to_string(i + 1) + "'s replay: " + broken.reason);
      const ReplayOutcome o = RunReplay(*back, nullptr);
      if (o.result != ReplayOutcome::Result::Verified) {
        return fault("game " + std::to_string(i + 1) + "'s replay went another way: " + o.where);
      }
    }
    tally.replays += static_cast<int>(recorded.size());
    if (!fs::exists(kScoreFile)) return fault("no score file");
    const std::string after = FileText();
    std::vector<FileRow> rows;
    const std::string why = ReadRows(after, rows);
    if (!why.empty()) return fault("the score file is not whole: " + why);

    if (game.HighScore > 0 && end.kind != RunEnd::Budget) {
      // The run was left (N, a closed window or a stop signal): its result is in the file
      // unless every row was at least as good.
      const bool better = std::any_of(rows.begin(), rows.end(), [&](const FileRow& r) {
        return std::stod(r.score) < game.HighScore;
      });
      const bool present = std::any_of(rows.begin(), rows.end(), [&](const FileRow& r) {
        return r.name == game.PlayerName && r.score == ScoreFileForm(game.HighScore) &&
               r.level == std::to_string(ResultLevel(game));
      });
      int copies = 0;
      for (const FileRow& r : rows) {
        copies += r.name == game.PlayerName && r.score == ScoreFileForm(game.HighScore) ? 1 : 0;
      }
      if (better && !present) return fault("the run's result was lost: " + game.PlayerName);
      if (copies > 1 && before.find(game.PlayerName) == std::string::npos) {
        return fault("the run's result was entered twice");
      }
    }
    if (game.HighScore == 0 && after != before && after != ResetTable()) {
      return fault("a run that scored nothing changed the score file");
    }
  }
  return true;
}

int Main(int argc, char** argv) {
  int64_t virtualMs = 3 * 60 * 1000;
  std::vector<uint64_t> seeds;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--minutes" || arg == "--hours") && i + 1 < argc) {
      virtualMs = static_cast<int64_t>(std::stod(argv[++i]) * (arg == "--hours" ? 3600e3 : 60e3));
    } else {
      seeds.push_back(std::stoull(arg));
    }
  }
  if (seeds.empty()) seeds = {1};

  bool ok = true;
  for (const uint64_t seed : seeds) {
    // A directory of its own, so that the check for stray files sees only this soak's.
    std::string pattern = (fs::temp_directory_path() / "zorbik-soak-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      return 2;
    }
    const fs::path previous = fs::current_path();
    fs::current_path(pattern);
    Tally tally;
    const auto start = std::chrono::steady_clock::now();
    const bool passed = SoakSeed(seed, virtualMs, tally);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    fs::current_path(previous);
    std::printf(
        "seed %llu: %s; %.2f virtual h in %.1f s wall; %d runs (%d left, %d by a close, %d at the "
        "budget), %d games scored, %d level ends, best level %d, best score %.0f, %lld keys, %lld "
        "bursts, %d games replayed\n",
        static_cast<unsigned long long>(seed), passed ? "whole" : "FAULT",
        static_cast<double>(tally.virtualMs) / 3600e3, wall, tally.runs, tally.exits, tally.quits,
        tally.budgetEnds, tally.games, tally.levelsEnded, tally.bestLevel, tally.bestScore,
        static_cast<long long>(tally.keys), static_cast<long long>(tally.bursts), tally.replays);
    std::fflush(stdout);
    if (passed) {
      std::error_code ignored;
      fs::remove_all(pattern, ignored);
    } else {
      std::fprintf(stderr, "the directory is kept: %s\n", pattern.c_str());
      ok = false;
    }
  }
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace zorbik

int main(int argc, char** argv) {
  return zorbik::Main(argc, argv);
}

// Records the golden replays: whole runs of the program on the headless machine, each driven by
// a player with a plan (sign in, cut the field or get zapped on purpose, leave at some level,
// choose at the menu), every game kept by the recorder. Each game is verified at once and written
// as NAME-N.zrp with NAME-N.expected, the line `zorbik --verify` prints for it.
//
// Usage: zorbik_record_replays OUTDIR [SCENARIO...]   (then look at the games, and commit them with
// the reason)
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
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
#include "soak/cutting_player.h"

namespace zorbik {
namespace {

namespace fs = std::filesystem;

constexpr int kEsc = 27;
using cutting::kBottomLane;
using cutting::kTopLane;

struct GamePlan {
  enum Style { Cut, Zap } style = Cut;
  int leaveAtLevel = 99;                             // Esc once this level is reached
  int64_t leaveAfterMs = 0;                          // ... or once the game is this old (0: never)
  char menuChoice = 'N';                             // at the menu that ends the game
  std::string speed = "5", sound = "Y", type = "1";  // for this game's sign-in
};

struct Scenario {
  std::string name;
  std::string playerName;
  char titleKey = ' ';
  std::vector<GamePlan> games;
  TimeOfDay startTime;
};

class PlanMachine : public HeadlessMachine {
 public:
  explicit PlanMachine(const Scenario& s) : scenario_(s) { SetTimeOfDay(s.startTime); }

  const Game* game = nullptr;
  int gamesEnded = 0;
  bool inMenu = false;
  int64_t gameStartMs = 0;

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
    HeadlessMachine::Wait(ms);
  }
  void WaitRetrace() override {
    looks_ = 0;
    HeadlessMachine::WaitRetrace();
  }
  // Every step of play reads the time of day; a screen that waits for a key does not.
  TimeOfDay ReadTime() override {
    lastStepMs_ = NowMs();
    return HeadlessMachine::ReadTime();
  }

 private:
  const GamePlan& Plan() const {
    const std::size_t i =
        std::min<std::size_t>(static_cast<std::size_t>(gamesEnded), scenario_.games.size() - 1);
    return scenario_.games[i];
  }
  void Typed(int code) {
    Type({code});
    lastTypedMs_ = NowMs();
  }
  void TypedText(const std::string& text) {
    for (char c : text) Typed(static_cast<unsigned char>(c));
  }

  // A screen that waits for a key: the title, the sign-in's questions, the score screen.
  void Answer() {
    const Game& g = *game;
    if (g.DemoMode || g.surface.GraphicsShown()) {
      Typed(' ');
      return;
    }
    if (g.console.RowText(22).find("S P A C E") != std::string::npos) {
      Typed(titleKeys_++ == 0 ? scenario_.titleKey : kEsc);
      return;
    }
    switch (g.console.CursorRow()) {
      case 8:
        TypedText(scenario_.playerName + "\r");
        return;
      case 10:
        TypedText(Plan().speed + "\r");
        return;
      case 12:
        TypedText(Plan().sound + "\r");
        return;
      case 14:
        TypedText(Plan().type + "\r");
        return;
      default:
        Typed('x');
        return;
    }
  }

  // Cuts from one frame lane to the other, with a jog now and then, at the widest red columns.
  void Cut() {
    if (const int key = player_.Next(*game, NowMs(), lastTypedMs_)) Typed(key);
  }

  // Out onto the red and straight back: reversing there zaps the marker.
  void Zap() {
    const Game& g = *game;
    if (NowMs() - lastTypedMs_ < 150) return;
    if (g.PlayerY >= kBottomLane && g.StepY == 0) {
      Typed('8');
    } else if (g.PlayerY < kBottomLane - 6 && g.StepY < 0) {
      Typed('2');
    }
  }

  void Drive(bool blockingRead) {
    if (game == nullptr) return;
    const Game& g = *game;
    if (blockingRead) {
      if (TypedCodes() == 0 && BufferedKeys() == 0) Answer();
      return;
    }
    if (!g.surface.GraphicsShown() || g.DemoMode || TypedCodes() != 0) return;
    if (inMenu) {
      inMenu = false;
      Typed(scenario_.games[static_cast<std::size_t>(gamesEnded - 1)].menuChoice);
      gameStartMs = NowMs();
      return;
    }
    // A loop that only looks, or that waits between looks (a "press any key" of a level end).
    if (looks_ > 300 || (NowMs() - lastStepMs_ > 1500 && NowMs() - lastTypedMs_ > 1500)) {
      Typed(' ');
      return;
    }
    const GamePlan& plan = Plan();
    if (g.Level >= plan.leaveAtLevel ||
        (plan.leaveAfterMs > 0 && NowMs() - gameStartMs > plan.leaveAfterMs)) {
      if (NowMs() - lastTypedMs_ > 300) Typed(kEsc);
      return;
    }
    if (plan.style == GamePlan::Zap) {
      Zap();
    } else {
      Cut();
    }
  }

  const Scenario& scenario_;
  int titleKeys_ = 0;
  int64_t looks_ = 0, lastTypedMs_ = 0, lastStepMs_ = 0;
  bool cutting_ = false, upward_ = true;
  // Its chances fixed, so that a golden game is recorded the same way each time.
  cutting::CuttingPlayer player_{
      {[this] { return static_cast<int>(NowMs() / 7) % 130; }, [] { return 0; }}};
};

bool WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return static_cast<bool>(out);
}

bool RecordScenario(const Scenario& s, const fs::path& outDir) {
  PlanMachine machine(s);
  machine.SetTimeBudget(60LL * 60 * 1000);
  Recorder recorder(machine);
  recorder.SetGameVersion("golden");
  recorder.SetRecordDemonstrations(true);
  std::vector<Recording> games;
  recorder.OnGameEnded([&](const Recording& r) {
    games.push_back(r);
    ++machine.gamesEnded;
    machine.inMenu = r.header.opening != 4;
  });
  Console console(recorder);
  Surface surface([&] { console.ShowBlankScreen(); });
  machine.Attach(surface, console);
  Game game(surface, console, recorder);
  machine.game = &game;
  machine.gameStartMs = 0;
  try {
    RunProgram(game);
  } catch (const ProgramExit&) {
  } catch (const ScriptEnd&) {
    std::fprintf(stderr, "%s: the script ran out at %lld ms\n", s.name.c_str(),
                 static_cast<long long>(machine.NowMs()));
    return false;
  }
  bool fine = true;
  for (std::size_t i = 0; i < games.size(); ++i) {
    const std::string base = s.name + "-" + std::to_string(i + 1);
    const std::string bytes = EncodeReplay(games[i]);
    ReplayFault fault;
    const auto back = DecodeReplay(bytes, fault);
    const ReplayOutcome o = back ? RunReplay(*back, nullptr) : ReplayOutcome{};
    if (!back || o.result != ReplayOutcome::Result::Verified) {
      std::fprintf(stderr, "%s: does not verify: %s%s\n", base.c_str(), fault.reason.c_str(),
                   o.where.c_str());
      fine = false;
      continue;
    }
    WriteFile(outDir / (base + ".zrp"), bytes);
    WriteFile(outDir / (base + ".expected"), VerifiedLine(o));
    std::printf("%s.zrp  %zu bytes, %u answers, %u checksums, %.1f s of play: %s", base.c_str(),
                bytes.size(), games[i].header.answers, games[i].header.checkpoints,
                static_cast<double>(games[i].header.durationMs) / 1000, VerifiedLine(o).c_str());
  }
  return fine;
}

}  // namespace
}  // namespace zorbik

int main(int argc, char** argv) {
  using namespace zorbik;
  if (argc < 2) {
    std::fputs("Usage: zorbik_record_replays OUTDIR [SCENARIO...]\n", stderr);
    return 2;
  }
  const fs::path outDir = fs::absolute(argv[1]);
  fs::create_directories(outDir);
  // The program keeps its score file in the current directory: a scratch one.
  const fs::path scratch =
      fs::temp_directory_path() / ("zorbik-record-" + std::to_string(getpid()));
  fs::create_directories(scratch);
  fs::current_path(scratch);

  std::vector<Scenario> scenarios;
  {
    Scenario s{"levels", "ADA", ' ', {}, {9, 15, 30, 0}};
    GamePlan p;
    p.leaveAtLevel = 3;
    p.leaveAfterMs = 20 * 60 * 1000;
    s.games = {p};
    scenarios.push_back(s);
  }
  {
    Scenario s{"double", "BEA", ' ', {}, {14, 2, 7, 55}};
    GamePlan p;
    p.type = "3";
    p.leaveAfterMs = 60 * 1000;
    s.games = {p};
    scenarios.push_back(s);
  }
  {
    Scenario s{"gameover", "CAL", ' ', {}, {21, 40, 0, 10}};
    GamePlan zap;
    zap.style = GamePlan::Zap;
    zap.speed = "8";
    zap.sound = "N";
    zap.type = "2";
    zap.menuChoice = 'Y';
    GamePlan again;
    again.leaveAfterMs = 20 * 1000;
    again.menuChoice = 'R';
    GamePlan changed;
    changed.speed = "6";
    changed.sound = "Y";
    changed.type = "1";
    changed.leaveAfterMs = 20 * 1000;
    changed.menuChoice = 'N';
    s.games = {zap, again, changed};
    scenarios.push_back(s);
  }
  {
    Scenario s{"demonstration", "DEMO", 'R', {GamePlan{}}, {11, 11, 11, 11}};
    scenarios.push_back(s);
  }

  bool fine = true;
  const std::vector<std::string> only(argv + 2, argv + argc);
  for (const Scenario& s : scenarios) {
    if (only.empty() || std::find(only.begin(), only.end(), s.name) != only.end()) {
      fine = RecordScenario(s, outDir) && fine;
    }
  }
  std::error_code ignored;
  fs::current_path(outDir);
  fs::remove_all(scratch, ignored);
  return fine ? 0 : 1;
}

/*
 * Plays a recording on a console, surface and game of its own, with a Player in the machine's
 * place, and reports how that went. The start state is restored first, then the game runs until an
 * exception ends it or it returns. Only then are its name, score, level, high score and checksum
 * held against the recorded summary, so a replay that reached its end can still come out as
 * diverged.
 */
#include "replay/run.h"

#include <cstdio>
#include <memory>

#include "flow/flow.h"
#include "flow/recorded_game.h"
#include "game.h"
#include "pc/console.h"
#include "pc/surface.h"
#include "replay/player.h"

namespace zorbik {

namespace {

// The screen and the game a replay plays on, apart from any game running beside it.
struct ReplayWorld {
  explicit ReplayWorld(Machine& machine)
      : console(machine),
        surface([this] { console.ShowBlankScreen(); }),
        game(surface, console, machine) {}
  // Members are built in the order declared here, and game is made from the two before it.
  Console console;
  Surface surface;
  Game game;
};

}  // namespace

ReplayOutcome RunReplay(const Recording& recording, Machine* showOn) {
  ReplayOutcome out;
  Player player(recording, showOn);
  auto world = std::make_unique<ReplayWorld>(player);
  Game& g = world->game;
  if (showOn) showOn->Attach(world->surface, world->console);
  Surface& s = world->surface;
  s.InstallDriver();
  for (Font font : {FontGothic, FontSans, FontSmall, FontTriplex}) s.InstallFont(font);
  s.OpenGraphics(kGraphicsDriver, 1);
  const auto start = RestoreGameStart(g, recording.startState);
  if (!start) {
    out.result = ReplayOutcome::Result::Diverged;
    out.where = "its start state is not one this game can take";
    return out;
  }
  // Exceptions thrown through the game's own code end the replay. Verified is provisional here:
  // the comparisons below can still turn it into Diverged.
  try {
    PlayRecordedGame(g, *start);
  } catch (const ReplayEnd& end) {
    out.result = end.stopped ? ReplayOutcome::Result::Stopped : ReplayOutcome::Result::Verified;
  } catch (const ReplayDiverged& d) {
    out.result = ReplayOutcome::Result::Diverged;
    out.where = d.where;
  }
  // An exception can leave the game in the middle of a sound, so the tone is ended here.
  if (showOn) showOn->StopTone();
  out.name = g.PlayerName;
  out.score = g.Score;
  out.level = g.Level;
  out.lives = g.Lives;
  out.playedMs = player.PlayedMicros() / 1000;
  const uint32_t endChecksum = GameChecksum(g);
  const GameSummary& h = recording.header.summary;
  // A stopped or diverged replay keeps its result. The plain results are compared before the
  // checksum, which catches a difference that none of them shows.
  if (out.result == ReplayOutcome::Result::Verified &&
      (out.score != h.score || out.level != h.level || g.HighScore != h.highScore ||
       out.name != h.name)) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "the game ended with score %.0f at level %d, recorded %.0f at %d", out.score,
                  out.level, h.score, h.level);
    out.result = ReplayOutcome::Result::Diverged;
    out.where = text;
  } else if (out.result == ReplayOutcome::Result::Verified && endChecksum != h.checksum) {
    out.result = ReplayOutcome::Result::Diverged;
    out.where = "the game ended in another state than recorded " + player.Where();
  }
  return out;
}

std::string VerifiedLine(const ReplayOutcome& o) {
  // The name is joined on outside the fixed buffer, so its length does not matter to it.
  char text[64];
  std::snprintf(text, sizeof text, ": score %.0f, level %d\n", o.score, o.level);
  return o.name + text;
}

}  // namespace zorbik

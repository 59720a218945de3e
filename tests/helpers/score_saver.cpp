// One game leaving with N, as a process of its own, for the tests of games that leave at once:
// `zorbik_score_saver NAME SCORE LEVEL` waits until its standard input ends (the test ends it
// for every game at the same moment), then saves the run's result as the play-again menu does,
// in the current directory. Exit code 0 when saved, 1 (and the reason on stderr) when not.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "game.h"
#include "headless/headless_machine.h"
#include "levels/levels.h"
#include "pc/console.h"
#include "pc/surface.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  zorbik::HeadlessMachine machine;
  zorbik::Console console(machine);
  zorbik::Surface surface([&console] { console.SetTextMode(); });
  zorbik::Game game(surface, console, machine);
  machine.Attach(surface, console);
  game.PlayerName = argv[1];
  game.HighScore = std::strtod(argv[2], nullptr);
  game.Level = static_cast<int16_t>(std::atoi(argv[3]));
  game.ResultUnsaved = true;
  char byte;
  while (read(STDIN_FILENO, &byte, 1) > 0) {
  }
  return zorbik::SaveRunResult(game).saved ? 0 : 1;
}

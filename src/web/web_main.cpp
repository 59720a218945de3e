// The browser program: the browser machine, the text console and the graphics surface it shows,
// and the game running on them. The page has mounted its storage at /zorbik before this runs.
#include <emscripten.h>
#include <unistd.h>

#include "flow/flow.h"
#include "game.h"
#include "pc/console.h"
#include "pc/surface.h"
#include "web/web_machine.h"

extern "C" void zorbik_game_ended(int code);

int main() {
  // The game opens its score file by name, in the folder the page keeps.
  if (chdir("/zorbik") != 0) return 1;
  static zorbik::WebMachine machine;
  static zorbik::Console console(machine);
  static zorbik::Surface surface([] { console.ShowBlankScreen(); });
  surface.SetDisplayPresent(machine.DisplayPresent());
  machine.Attach(surface, console);
  static zorbik::Game game(surface, console, machine);
  int code = 0;
  try {
    code = zorbik::RunProgram(game);
  } catch (const zorbik::ProgramExit& exit) {
    code = exit.code;
  }
  zorbik_game_ended(code);
  return code;
}

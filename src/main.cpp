// The desktop program: the SDL machine, the text console and the graphics surface it shows, and
// the game running on them.
#include <cstdio>

#include "flow/flow.h"
#include "game.h"
#include "platform/console.h"
#include "platform/sdl_machine.h"
#include "platform/surface.h"

int main() {
  zorbik::SdlMachine machine;
  zorbik::Console console(machine);
  zorbik::Surface surface([&] { console.ShowBlankScreen(); });
  surface.SetDisplayPresent(machine.DisplayPresent());
  machine.Attach(surface, console);
  zorbik::Game game(surface, console, machine);
  const int code = machine.Run([&] { return zorbik::RunProgram(game); });
  std::fflush(stdout);
  return code;
}

// A whole game on the headless machine: the devices wired together and the display opened in
// graphics, ready for play code to draw on.
#pragma once

#include "game.h"
#include "headless/headless_machine.h"
#include "pc/console.h"
#include "pc/surface.h"

namespace zorbik {

struct GameFixture {
  HeadlessMachine machine;
  Console console{machine};
  Surface surface{[this] { console.SetTextMode(); }};
  Game game{surface, console, machine};

  GameFixture() {
    machine.Attach(surface, console);
    surface.OpenGraphics(kGraphicsDriver, 1);
  }
  GameFixture(const GameFixture&) = delete;
  GameFixture& operator=(const GameFixture&) = delete;
};

}  // namespace zorbik

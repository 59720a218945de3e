// The game with a hand on a game controller, for the end-to-end tests and the latency bench: the
// real program (pad_program.cpp builds main.cpp in here under another name) with SDL's virtual
// joystick plugged into its process, worked by commands on standard input, one a line:
//   plug               plug in a virtual game controller, once the game reads controllers
//   unplug             pull it out again
//   down B | up B | tap B
//                      press, let go, or both, a button by SDL's name (a, b, start, dpup, ...)
//   axis A V           move an axis (leftx, lefty, ...) to V, -32768 to 32767
// Each command answers on stderr with a line "pad: ..." once it is done. The shipped game has no
// such door: only this test program plugs anything in.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

int ZorbikMain(int argc, char** argv);

namespace {

SDL_Joystick* gPad = nullptr;
int gPadIndex = -1;
SDL_JoystickID gPadId = -1;

void Say(const std::string& line) {
  std::fprintf(stderr, "pad: %s\n", line.c_str());
  std::fflush(stderr);
}

bool WaitFor(bool (*ready)(), int limitMs) {
  for (int ms = 0; ms < limitMs; ms += 5) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return ready();
}

void Plug() {
  if (!WaitFor([] { return SDL_WasInit(SDL_INIT_GAMECONTROLLER) != 0; }, 20000)) {
    return Say("error: the game never read controllers");
  }
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.name = "virtual pad";
  gPadIndex = SDL_JoystickAttachVirtualEx(&desc);
  if (gPadIndex < 0) return Say(std::string("error: ") + SDL_GetError());
  gPad = SDL_JoystickOpen(gPadIndex);
  if (gPad == nullptr) return Say(std::string("error: ") + SDL_GetError());
  // Ready once the game has opened it as a controller of its own.
  gPadId = SDL_JoystickInstanceID(gPad);
  if (!WaitFor([] { return SDL_GameControllerFromInstanceID(gPadId) != nullptr; }, 10000)) {
    return Say("error: the game did not open the pad");
  }
  Say("plugged");
}

void Unplug() {
  if (gPad == nullptr) return Say("error: no pad");
  const SDL_JoystickID id = SDL_JoystickInstanceID(gPad);
  SDL_JoystickClose(gPad);
  gPad = nullptr;
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
  }
  Say("unplugged");
}

void Button(const std::string& name, bool down) {
  const SDL_GameControllerButton b = SDL_GameControllerGetButtonFromString(name.c_str());
  if (gPad == nullptr || b == SDL_CONTROLLER_BUTTON_INVALID) return Say("error: " + name);
  SDL_JoystickSetVirtualButton(gPad, b, down ? 1 : 0);
}

void Commands() {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string command, what;
    words >> command >> what;
    if (command == "plug") {
      Plug();
    } else if (command == "unplug") {
      Unplug();
    } else if (command == "down" || command == "up") {
      Button(what, command == "down");
      Say(command + " " + what);
    } else if (command == "tap") {
      Button(what, true);
      // Held as long as a quick press is, so the game's pump sees it down.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      Button(what, false);
      Say("tap " + what);
    } else if (command == "axis") {
      int value = 0;
      words >> value;
      const SDL_GameControllerAxis a = SDL_GameControllerGetAxisFromString(what.c_str());
      if (gPad == nullptr || a == SDL_CONTROLLER_AXIS_INVALID) {
        Say("error: " + what);
        continue;
      }
      SDL_JoystickSetVirtualAxis(gPad, a, static_cast<Sint16>(value));
      Say("axis " + what + " " + std::to_string(value));
    } else if (!command.empty()) {
      Say("error: unknown command " + command);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::thread(Commands).detach();
  return ZorbikMain(argc, argv);
}

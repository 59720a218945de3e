// The desktop program: the SDL machine, the text console and the graphics surface it shows, and
// the game running on them.
#include <malloc.h>

#include <cstdio>
#include <string>
#include <vector>

#include "desktop/command_line.h"
#include "desktop/home.h"
#include "desktop/sdl_machine.h"
#include "flow/flow.h"
#include "game.h"
#include "pc/console.h"
#include "pc/surface.h"

int main(int argc, char** argv) {
  // Each thread that allocates would get its own malloc arena, a few hundred KiB kept each; the
  // game allocates little after start-up, so one arena serves all threads.
  mallopt(M_ARENA_MAX, 1);
  const zorbik::CommandLine line =
      zorbik::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (line.action) {
    case zorbik::CommandLineAction::Play:
      break;
    case zorbik::CommandLineAction::Help:
      std::fputs(zorbik::HelpText().c_str(), stdout);
      return 0;
    case zorbik::CommandLineAction::Version:
      std::fputs(zorbik::VersionText().c_str(), stdout);
      return 0;
    case zorbik::CommandLineAction::Usage:
      std::fputs(zorbik::UsageError(line).c_str(), stderr);
      return 2;
  }

  // The game opens its score file by name, so the folder it should live in becomes the current
  // directory before the game starts.
  const auto screenshotDir = zorbik::SettleHome(zorbik::ChooseHome(zorbik::GatherHomeFacts()));

  zorbik::SdlMachine machine;
  machine.SetScreenshotDir(screenshotDir);
  zorbik::Console console(machine);
  zorbik::Surface surface([&] { console.ShowBlankScreen(); });
  surface.SetDisplayPresent(machine.DisplayPresent());
  machine.Attach(surface, console);
  zorbik::Game game(surface, console, machine);
  const int code = machine.Run([&] { return zorbik::RunProgram(game); });
  std::fflush(stdout);
  return code;
}

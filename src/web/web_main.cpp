// The browser program: the browser machine, the text console and the graphics surface it shows,
// and the game running on them, every game recorded as on the desktop; the last one is kept in
// the page's storage for the page to download. The page has mounted its storage at /zorbik
// before this runs.
#include <emscripten.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "flow/flow.h"
#include "game.h"
#include "pc/console.h"
#include "pc/files.h"
#include "pc/surface.h"
#include "replay/format.h"
#include "replay/recorder.h"
#include "replay/run.h"
#include "web/web_machine.h"

extern "C" {
void zorbik_game_ended(int code);
void zorbik_sync_files();
// result: 0 as recorded, 1 another way, 2 stopped, 3 no replay this game can read (name: why).
void zorbik_replay_result(int result, const char* name, double score, int level);
}

namespace {

// The last game played, where the desktop keeps it too: zorbik-replays/last.zrp.
constexpr char kReplayFolder[] = "zorbik-replays";
constexpr char kLastGame[] = "zorbik-replays/last.zrp";
// A replay is never bigger than this (the format's own limit on the packed records, and room).
constexpr std::size_t kReplayFileLimit = 64u << 20;

void KeepLastGame(const zorbik::Recording& r) {
  mkdir(kReplayFolder, 0755);
  zorbik::ReplaceFile(kLastGame, zorbik::EncodeReplay(r));
  zorbik_sync_files();
}

}  // namespace

int main() {
  // The game opens its score file and its replays by name, in the folder the page keeps.
  if (chdir("/zorbik") != 0) return 1;
  static zorbik::WebMachine machine;
  static zorbik::Recorder recorder(machine);
  recorder.SetGameVersion(ZORBIK_VERSION);
  recorder.OnGameEnded(KeepLastGame);
  static zorbik::Console console(recorder);
  static zorbik::Surface surface([] { console.ShowBlankScreen(); });
  surface.SetDisplayPresent(machine.DisplayPresent());
  machine.Attach(surface, console);
  // A file the page was given plays on a screen of its own, then the game's is back.
  machine.OnReplayFile([](const char* path, bool watch) {
    zorbik::ReplayFault fault;
    std::string bytes;
    std::optional<zorbik::Recording> recording;
    if (zorbik::ReadFileStart(path, kReplayFileLimit, bytes)) {
      recording = zorbik::DecodeReplay(bytes, fault);
    } else {
      fault.reason = "unreadable";
    }
    if (!recording) {
      zorbik_replay_result(3, fault.reason.c_str(), 0, 0);
      return;
    }
    const zorbik::ReplayOutcome o = zorbik::RunReplay(*recording, watch ? &machine : nullptr);
    machine.Attach(surface, console);
    zorbik_replay_result(
        static_cast<int>(o.result),
        o.result == zorbik::ReplayOutcome::Result::Diverged ? o.where.c_str() : o.name.c_str(),
        o.score, o.level);
  });
  static zorbik::Game game(surface, console, recorder);
  int code = 0;
  try {
    code = zorbik::RunProgram(game);
  } catch (const zorbik::ProgramExit& exit) {
    code = exit.code;
  }
  zorbik_game_ended(code);
  return code;
}

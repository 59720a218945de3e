// Any bytes as a replay: the file reader, the records read as answers and played to a game, and
// the start state, each must refuse or take them without a crash, a hang or a huge allocation.
// The first byte picks which: the file's checks would turn away nearly every byte that reaches
// the records or the start state inside it.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "flow/recorded_game.h"
#include "game.h"
#include "headless/headless_machine.h"
#include "pc/console.h"
#include "pc/surface.h"
#include "replay/format.h"
#include "replay/run.h"

namespace {

using namespace zorbik;

struct World {
  HeadlessMachine machine;
  Console console{machine};
  Surface surface{[this] { console.SetTextMode(); }};
  Game game{surface, console, machine};
  World() {
    machine.Attach(surface, console);
    surface.OpenGraphics(kGraphicsDriver, 1);
  }
};

// A game's start at the title's sign-in, as a fresh run has it.
const std::string& FreshStart() {
  static const std::string state = [] {
    auto w = std::make_unique<World>();
    w->surface.LeaveGraphics();
    return GameStartState(w->game, GameOpening::SignIn, false);
  }();
  return state;
}

// Few enough answers that a game played on them takes milliseconds.
constexpr uint32_t kPlayedAnswers = 4000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      ReplayFault fault;
      if (const auto r = DecodeReplay(bytes, fault)) {
        if (r->header.answers <= kPlayedAnswers) RunReplay(*r, nullptr);
      } else if (fault.reason.empty()) {
        __builtin_trap();  // a refusal always says why
      }
      break;
    }
    case 1: {
      Recording r;
      r.startState = FreshStart();
      r.records = std::string(bytes);
      AnswerReader reader(r.records);
      Answer a;
      uint32_t count = 0;
      while (count <= kPlayedAnswers && reader.Next(a)) ++count;
      if (reader.Damaged() || count > kPlayedAnswers) break;
      r.header.answers = count;
      RunReplay(r, nullptr);
      break;
    }
    default: {
      auto w = std::make_unique<World>();
      RestoreGameStart(w->game, bytes);
      break;
    }
  }
  return 0;
}

// A recorded game played again on a game of its own: verified as fast as the processor goes, or
// shown on a machine at the pace it was played.
#pragma once

#include <string>

#include "pc/machine.h"
#include "replay/format.h"

namespace zorbik {

struct ReplayOutcome {
  enum class Result {
    Verified,  // the game went as recorded, to the same end and result
    Diverged,  // it went another way: where says where
    Stopped,   // the watcher ended it with Esc
  };
  Result result = Result::Verified;
  std::string where;
  // Where the replayed game ended.
  std::string name;
  double score = 0;
  int level = 0;
  int lives = 0;
  int64_t playedMs = 0;
};

// showOn: the machine to show the game on (attached to the replay's own screen while it runs;
// the caller attaches its own again after), or null to verify without one.
ReplayOutcome RunReplay(const Recording& recording, Machine* showOn);

// The line --verify prints for a game that verified: its name, final score and level.
std::string VerifiedLine(const ReplayOutcome& outcome);

}  // namespace zorbik

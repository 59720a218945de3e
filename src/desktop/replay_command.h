// The command line's replay options (see command_line.h): --verify FILE plays a replay without a
// window as fast as it goes and prints its result; --replay FILE shows it in the window at the
// pace it was played.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zorbik {

// Exit codes: 0 the game went as recorded; 1 it went another way; 2 the file is no replay
// this game can read. One line goes to standard output (0) or standard error (1, 2).
int VerifyReplayFile(const std::string& file);
int WatchReplayFile(const std::string& file);

// The game's version, as a recording carries it.
std::string GameVersion();

}  // namespace zorbik

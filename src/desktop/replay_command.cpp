/*
 * Reads a recording, plays it through RunReplay either with no machine or on an SDL machine, and
 * turns the outcome into an exit code. Both commands share the reading and the reporting of a
 * divergence, so those messages and codes agree.
 */
#include "desktop/replay_command.h"

#include <cstdio>

#include "desktop/sdl_machine.h"
#include "replay/run.h"
#include "replay/shelf.h"

#ifndef ZORBIK_VERSION
#error "ZORBIK_VERSION comes from the build"
#endif

namespace zorbik {

namespace {

constexpr int kDiverged = 1;
constexpr int kNoReplay = 2;

// Prints the reason itself, so callers only need to return their code when the result is empty.
std::optional<Recording> ReadOrSay(const std::string& file) {
  ReplayFault fault;
  auto recording = ReadReplayFile(file, fault);
  if (!recording) std::fprintf(stderr, "zorbik: %s: %s\n", file.c_str(), fault.reason.c_str());
  return recording;
}

int SayOutcome(const std::string& file, const ReplayOutcome& o) {
  if (o.result == ReplayOutcome::Result::Diverged) {
    std::fprintf(stderr, "zorbik: %s: the game went another way: %s\n", file.c_str(),
                 o.where.c_str());
    return kDiverged;
  }
  return 0;
}

}  // namespace

std::string GameVersion() {
  return ZORBIK_VERSION;
}

int VerifyReplayFile(const std::string& file) {
  const auto recording = ReadOrSay(file);
  if (!recording) return kNoReplay;
  const ReplayOutcome o = RunReplay(*recording, nullptr);
  if (o.result == ReplayOutcome::Result::Verified) std::fputs(VerifiedLine(o).c_str(), stdout);
  return SayOutcome(file, o);
}

int WatchReplayFile(const std::string& file) {
  const auto recording = ReadOrSay(file);
  if (!recording) return kNoReplay;
  // The machine is made only after the file has been read, so an unreadable file opens no window.
  SdlMachine machine;
  if (!machine.DisplayPresent()) {
    std::fputs("Graphics error\n", stdout);
    return 1;
  }
  ReplayOutcome o;
  const int code = machine.Run([&] {
    o = RunReplay(*recording, &machine);
    return 0;
  });
  // The lambda returns 0, so another code comes from the machine itself and takes precedence over
  // the replay's outcome.
  if (code != 0) return code;
  return SayOutcome(file, o);
}

}  // namespace zorbik

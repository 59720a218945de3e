// The machine that plays a recording back: every answer the game asks for comes from the
// recording, in order, and every checksum the game hands in is held against the one recorded.
// Alone it runs as fast as the processor goes, on a virtual clock (to verify a replay); wrapped
// round a real machine it shows the game there at the pace it was played, tones included, and
// takes that machine's keys as its own: Esc ends the replay, any other key doubles its pace.
#pragma once

#include <string>

#include "pc/machine.h"
#include "replay/format.h"

namespace zorbik {

// Raised from a blocking call when the replay is over: its game ended as recorded, or the
// watcher pressed Esc.
struct ReplayEnd {
  bool stopped = false;
};
// Raised when the game goes another way than the recorded one: where, in words.
struct ReplayDiverged {
  std::string where;
};

class Player : public Machine {
 public:
  // inner: the machine to show the replay on; null to verify as fast as possible.
  Player(const Recording& recording, Machine* inner);

  // Microseconds of the game's clock played so far, as the recording's waits add up.
  int64_t PlayedMicros() const { return playedUs_; }
  uint32_t CheckpointsMatched() const { return matched_; }
  // Where the replay stands, for a message: "at 2:31 of play, answer 15321".
  std::string Where() const;
  // The pace: 1 as played, 2 twice as fast, and so on.
  int Speed() const { return speed_; }

  bool DisplayPresent() const override { return inner_ ? inner_->DisplayPresent() : true; }
  void Wait(int ms) override;
  void WaitRetrace() override;
  bool KeyWaiting() override;
  int ReadKeyCode() override;
  void StartTone(int hz) override;
  void StopTone() override;
  TimeOfDay ReadTime() override;
  DateOfDay ReadDate() override;
  int64_t MonotonicMicros() override;
  void SetAcceptKey(int code) override {
    if (inner_) inner_->SetAcceptKey(code);
  }

  void NoteGameEnds(const GameSummary& summary) override;
  bool CheckpointDue() override;
  void NoteCheckpoint(uint32_t checksum) override;

 private:
  Answer Take(AnswerKind kind);
  [[noreturn]] void Diverge(const std::string& what) const;
  void CountCall();
  // At a wait: the game cut short ended in this one.
  void EndIfCutHere();
  // The watcher's keys on the machine the replay is shown on.
  void TakeWatcherKeys();
  void PacedWait(int64_t us);

  const Recording& recording_;
  Machine* inner_;
  AnswerReader reader_;
  int64_t playedUs_ = 0;
  uint32_t matched_ = 0;
  int64_t callsSinceAnswer_ = 0;
  int64_t asksSinceAnswer_ = 0;   // CheckpointDue said no since the last answer taken
  int64_t waitsSinceAnswer_ = 0;  // waits begun since the last answer taken
  int speed_ = 1;
  int64_t owedUs_ = 0;  // of waits shortened by the pace, not yet slept
  int64_t retraces_ = 0;
  int64_t sinceLookUs_ = 0;  // of waits since the watcher's keys were last looked at
};

}  // namespace zorbik

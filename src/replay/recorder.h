// The machine that records: it wraps the machine the game would talk to, passes every call on,
// and from the moment a game begins to its end writes down, in order, every answer it gave the
// game thread. Nothing goes to disk while the game is played: a finished game is handed over
// whole, and the keeper decides where it goes.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "pc/machine.h"
#include "replay/format.h"

namespace zorbik {

class Recorder : public Machine {
 public:
  explicit Recorder(Machine& inner) : inner_(inner) {}

  void SetGameVersion(std::string version) { gameVersion_ = std::move(version); }
  // How often the game is asked for a checksum, in microseconds of the game's clock.
  void SetCheckpointEvery(int64_t micros) { checkpointEveryUs_ = micros; }
  // Called with each game as it ends (on the game's thread, in the blocking call that ended it).
  void OnGameEnded(std::function<void(const Recording&)> ended) { ended_ = std::move(ended); }
  bool IsRecording() const { return recording_; }
  // The title's demonstration is kept as a game only when asked (a tool that records it).
  void SetRecordDemonstrations(bool record) { recordDemonstrations_ = record; }

  // Where the recorded games are kept: asked on to whoever keeps them.
  struct Keeper {
    virtual ~Keeper() = default;
    virtual void TableSaving(const std::vector<TableRow>& rows) = 0;
    virtual void TableSaved(const std::vector<TableRow>& rows) = 0;
    virtual bool RowHasReplay(const TableRow& row) = 0;
    virtual bool ShowRowReplay(const TableRow& row) = 0;
  };
  void SetKeeper(Keeper* keeper) { keeper_ = keeper; }

  bool DisplayPresent() const override { return inner_.DisplayPresent(); }
  void Wait(int ms) override;
  void WaitRetrace() override;
  bool KeyWaiting() override;
  int ReadKeyCode() override;
  void StartTone(int hz) override { inner_.StartTone(hz); }
  void StopTone() override { inner_.StopTone(); }
  TimeOfDay ReadTime() override;
  DateOfDay ReadDate() override;
  int64_t MonotonicMicros() override;
  void SetAcceptKey(int code) override { inner_.SetAcceptKey(code); }

  void NoteGameBegins(std::string_view startState) override;
  void NoteGameEnds(const GameSummary& summary) override;
  bool CheckpointDue() override;
  void NoteCheckpoint(uint32_t checksum) override;
  void TableSaving(const std::vector<TableRow>& rows) override;
  void TableSaved(const std::vector<TableRow>& rows) override;
  bool RowHasReplay(const TableRow& row) override;
  bool ShowRowReplay(const TableRow& row) override;

 private:
  void Record(const Answer& answer);

  Machine& inner_;
  std::string gameVersion_;
  int64_t checkpointEveryUs_ = 2'000'000;
  std::function<void(const Recording&)> ended_;
  Keeper* keeper_ = nullptr;

  bool recordDemonstrations_ = false;
  bool recording_ = false;
  Recording current_;
  AnswerWriter writer_;
  uint32_t checkpoints_ = 0;
  int64_t asksSinceAnswer_ = 0;   // CheckpointDue said no since the last answer
  int64_t waitsSinceAnswer_ = 0;  // waits that ended since the last answer
  int64_t startUs_ = 0, lastCheckpointUs_ = 0;
};

}  // namespace zorbik

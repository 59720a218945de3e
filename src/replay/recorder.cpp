#include "replay/recorder.h"

namespace zorbik {

void Recorder::Record(const Answer& answer) {
  writer_.Add(answer);
  asksSinceAnswer_ = 0;
  waitsSinceAnswer_ = 0;
  // A game left to run for half a day would make a file no reader takes: it is not kept.
  if (writer_.Count() >= kReplayAnswerLimit ||
      writer_.Size() + current_.startState.size() >= kReplayBodyLimit - kReplayHeaderLimit) {
    recording_ = false;
    writer_ = {};
  }
}

// A close or a stop signal may end the game in any wait: a game cut short says in which.
void Recorder::Wait(int ms) {
  inner_.Wait(ms);
  ++waitsSinceAnswer_;
}

void Recorder::WaitRetrace() {
  inner_.WaitRetrace();
  ++waitsSinceAnswer_;
}

bool Recorder::KeyWaiting() {
  const bool waiting = inner_.KeyWaiting();
  if (recording_) Record({AnswerKind::KeyWaiting, waiting ? 1 : 0, 0});
  return waiting;
}

int Recorder::ReadKeyCode() {
  if (!recording_) return inner_.ReadKeyCode();
  // How long the read waited for its key is no answer, but a replay shown in a window waits as
  // long, so that a sign-in is typed at the pace it was.
  const int64_t before = inner_.MonotonicMicros();
  const int code = inner_.ReadKeyCode();
  const int64_t waitedMs = std::max<int64_t>(0, (inner_.MonotonicMicros() - before) / 1000);
  Record({AnswerKind::ReadKeyCode, code, waitedMs});
  return code;
}

TimeOfDay Recorder::ReadTime() {
  const TimeOfDay t = inner_.ReadTime();
  if (!recording_) return t;
  // What is written is what the replay answers, so the game gets that too.
  const int64_t hundredths = HundredthsOf(t);
  Record({AnswerKind::ReadTime, hundredths, 0});
  return TimeOfHundredths(hundredths);
}

DateOfDay Recorder::ReadDate() {
  const DateOfDay d = inner_.ReadDate();
  if (!recording_) return d;
  Record({AnswerKind::ReadDate, static_cast<int64_t>(d.year) * 10000 + d.month * 100 + d.day,
          d.weekday});
  return d;
}

int64_t Recorder::MonotonicMicros() {
  const int64_t now = inner_.MonotonicMicros();
  if (recording_) Record({AnswerKind::MonotonicMicros, now, 0});
  return now;
}

void Recorder::NoteGameBegins(std::string_view startState) {
  // The start state's seventh byte says how the game began (flow/recorded_game.cpp).
  const uint8_t opening = startState.size() > 6 ? static_cast<uint8_t>(startState[6]) : 1;
  constexpr uint8_t kDemonstration = 4;
  if (opening == kDemonstration && !recordDemonstrations_) return;
  current_ = {};
  current_.header.gameVersion = gameVersion_;
  current_.header.date = inner_.ReadDate();
  current_.header.time = inner_.ReadTime();
  current_.header.opening = opening;
  current_.startState = startState;
  writer_ = {};
  checkpoints_ = 0;
  asksSinceAnswer_ = 0;
  startUs_ = lastCheckpointUs_ = inner_.MonotonicMicros();
  recording_ = true;
}

bool Recorder::CheckpointDue() {
  if (!recording_) return false;
  if (inner_.MonotonicMicros() - lastCheckpointUs_ >= checkpointEveryUs_) return true;
  // Steps can pass without an answer (the demonstration's moves ask for none): the checksum
  // says after how many asks it came, so that a replay takes it at the same step.
  ++asksSinceAnswer_;
  return false;
}

void Recorder::NoteCheckpoint(uint32_t checksum) {
  if (!recording_) return;
  Record({AnswerKind::Checkpoint, checksum, asksSinceAnswer_});
  ++checkpoints_;
  lastCheckpointUs_ = inner_.MonotonicMicros();
}

void Recorder::NoteGameEnds(const GameSummary& summary) {
  if (!recording_) return;
  recording_ = false;
  ReplayHeader& h = current_.header;
  h.summary = summary;
  h.ending = summary.cutShort ? ReplayEnding::CutShort : ReplayEnding::Menu;
  if (summary.cutShort) writer_.Add({AnswerKind::CutShort, waitsSinceAnswer_, 0});
  h.durationMs = static_cast<uint32_t>(
      std::clamp<int64_t>((inner_.MonotonicMicros() - startUs_) / 1000, 0, UINT32_MAX));
  current_.records = writer_.Finish();
  h.answers = writer_.Count();
  h.checkpoints = checkpoints_;
  writer_ = {};
  if (ended_) ended_(current_);
}

void Recorder::TableSaving(const std::vector<TableRow>& rows) {
  if (keeper_) keeper_->TableSaving(rows);
}

void Recorder::TableSaved(const std::vector<TableRow>& rows) {
  if (keeper_) keeper_->TableSaved(rows);
}

bool Recorder::RowHasReplay(const TableRow& row) {
  return keeper_ && keeper_->RowHasReplay(row);
}

bool Recorder::ShowRowReplay(const TableRow& row) {
  return keeper_ && keeper_->ShowRowReplay(row);
}

}  // namespace zorbik

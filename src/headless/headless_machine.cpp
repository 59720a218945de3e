/*
 * Stands in for the machine with no device behind it: keys come from a script or at set times, and
 * the clock is a counter that moves when a call waits or polls, not by real time. Wait,
 * WaitRetrace, KeyWaiting and ReadKeyCode first go through CountCall and then move the clock
 * through AdvanceTo, which hands over the keys, pauses and quit that fall due on the way. A spent
 * budget or nothing left to wait for throws ScriptEnd; a quit throws ProgramExit.
 */
#include "headless/headless_machine.h"

#include <algorithm>

#include "pc/speaker.h"

namespace zorbik {

namespace {

constexpr int64_t kHundredthsPerDay = 24LL * 60 * 60 * 100;

}  // namespace

HeadlessMachine::HeadlessMachine() = default;

// --- Script --------------------------------------------------------------------------------------

void HeadlessMachine::Type(std::initializer_list<int> codes) {
  script_.insert(script_.end(), codes.begin(), codes.end());
}

void HeadlessMachine::TypeText(std::string_view text) {
  for (char c : text) script_.push_back(static_cast<unsigned char>(c));
}

void HeadlessMachine::TypeScan(int scanCode) {
  script_.push_back(0);
  script_.push_back(scanCode);
}

void HeadlessMachine::Schedule(int64_t atMs, BufferedKey key) {
  Scheduled entry{atMs * 1000, key};
  // upper_bound puts an entry behind those of the same time, so keys set for one moment arrive in
  // the order they were scheduled.
  auto place =
      std::upper_bound(scheduled_.begin(), scheduled_.end(), entry,
                       [](const Scheduled& a, const Scheduled& b) { return a.atUs < b.atUs; });
  scheduled_.insert(place, entry);
}

void HeadlessMachine::KeyAt(int64_t atMs, int code) {
  Schedule(atMs, BufferedKey{code, false});
}

void HeadlessMachine::ScanAt(int64_t atMs, int scanCode) {
  Schedule(atMs, BufferedKey{scanCode, true});
}

void HeadlessMachine::PauseAt(int64_t atMs, int64_t lengthMs) {
  Pause entry{atMs * 1000, std::max<int64_t>(lengthMs, 0) * 1000};
  auto place = std::upper_bound(pauses_.begin(), pauses_.end(), entry,
                                [](const Pause& a, const Pause& b) { return a.atUs < b.atUs; });
  pauses_.insert(place, entry);
}

void HeadlessMachine::SetTimeOfDay(TimeOfDay t) {
  startTime_ = t;
}

// --- Clock and budget ----------------------------------------------------------------------------

void HeadlessMachine::CountCall() {
  if (++calls_ > callBudget_) throw ScriptEnd{};
  while (!pauses_.empty() && pauses_.front().atUs <= nowUs_) TakePause();
  ThrowIfQuitting();
}

void HeadlessMachine::TakePause() {
  const int64_t lengthUs = pauses_.front().lengthUs;
  pauses_.pop_front();
  // The speaker falls silent for the pause and takes the tone up again after it.
  const bool sounding = toneHz_ > 0 && !sounded_.empty() && sounded_.back().endMs < 0;
  if (sounding) sounded_.back().endMs = WallMs();
  // nowUs_ stays where it is; a pause is added to pausedUs_ alone, between the two WallMs
  // readings, so the game's clock never sees it.
  pausedUs_ += lengthUs;
  if (sounding) sounded_.push_back(ToneRecord{WallMs(), -1, toneHz_});
}

void HeadlessMachine::ThrowIfQuitting() const {
  if (quitAtUs_ >= 0 && nowUs_ >= quitAtUs_) throw ProgramExit{0};
}

void HeadlessMachine::Publish() {
  if (SnapshotChanged(frame_)) ++frameChanges_;
}

void HeadlessMachine::Deliver() {
  while (!scheduled_.empty() && scheduled_.front().atUs <= nowUs_) {
    buffer_.Push(scheduled_.front().key);  // a full buffer drops it
    scheduled_.pop_front();
  }
}

void HeadlessMachine::AdvanceTo(int64_t us) {
  // The time asked for is held against the budget before anything else, so a wait that would pass
  // it ends the script with the clock at the budget.
  const int64_t budgetUs = timeBudgetMs_ * 1000;
  if (us > budgetUs) {
    nowUs_ = std::max(nowUs_, budgetUs);
    throw ScriptEnd{};
  }
  // A pause that falls inside this stretch stops the clock where it falls.
  while (!pauses_.empty() && pauses_.front().atUs <= us) {
    // An event may lie in the past already, and max keeps the clock from going back to it.
    nowUs_ = std::max(nowUs_, pauses_.front().atUs);
    Deliver();
    TakePause();
  }
  // A quit wakes whatever waits, at its own time.
  if (quitAtUs_ >= 0 && us >= quitAtUs_) {
    nowUs_ = std::max(nowUs_, quitAtUs_);
    Deliver();
    throw ProgramExit{0};
  }
  nowUs_ = std::max(nowUs_, us);
  Deliver();
}

void HeadlessMachine::AdvanceToNextKey() {
  if (!scheduled_.empty()) {
    AdvanceTo(scheduled_.front().atUs);
  } else if (quitAtUs_ >= 0) {
    AdvanceTo(quitAtUs_);
  } else {
    throw ScriptEnd{};
  }
}

void HeadlessMachine::Advance(int64_t us) {
  AdvanceTo(nowUs_ + us);
}

void HeadlessMachine::Wait(int ms) {
  CountCall();
  Publish();
  ++waits_;
  idlePolls_ = 0;
  // A wait of 0 returns with lookedLast_ unchanged, so a loop of looks and empty waits still pays
  // kIdlePollUs a look and its clock moves on.
  if (ms <= 0) return;
  lookedLast_ = false;
  totalWaitUs_ += static_cast<int64_t>(ms) * 1000;
  Advance(static_cast<int64_t>(ms) * 1000);
}

void HeadlessMachine::WaitRetrace() {
  CountCall();
  Publish();
  idlePolls_ = 0;
  lookedLast_ = false;
  ++retraces_;
  Advance(kRetraceUs);
}

// --- Keys ----------------------------------------------------------------------------------------

bool HeadlessMachine::CodeWaiting() const {
  return !script_.empty() || buffer_.CodeWaiting();
}

int HeadlessMachine::TakeCode() {
  // The scan code after a 0 comes before the script goes on.
  if (!buffer_.HalfRead() && !script_.empty()) {
    const int code = script_.front();
    script_.pop_front();
    return code;
  }
  return buffer_.ReadCode();
}

bool HeadlessMachine::KeyWaiting() {
  CountCall();
  Publish();
  Deliver();
  // The first look is free; a second one with no time passed in between moves the clock, or a loop
  // that polls for a key would stand still in time.
  if (!CodeWaiting() && lookedLast_) Advance(kIdlePollUs);
  if (CodeWaiting()) {
    idlePolls_ = 0;
    lookedLast_ = false;
    return true;
  }
  lookedLast_ = true;
  if (idlePolls_ == 0) idleFrameChanges_ = frameChanges_;
  if (++idlePolls_ < kIdlePollLimit) return false;
  idlePolls_ = 0;
  // A loop that draws between its looks (the meanies at a speed of 0) is no idle loop: it plays on
  // at its millisecond a look.
  if (frameChanges_ != idleFrameChanges_) return false;
  AdvanceToNextKey();
  return CodeWaiting();
}

int HeadlessMachine::ReadKeyCode() {
  CountCall();
  Publish();
  idlePolls_ = 0;
  lookedLast_ = false;
  Deliver();
  if (!CodeWaiting()) AdvanceToNextKey();
  return TakeCode();
}

// --- Speaker -------------------------------------------------------------------------------------

void HeadlessMachine::EndTone() {
  // An endMs below 0 marks a tone still sounding. tones_ is kept in the game's clock and sounded_
  // in WallMs, which is why a pause splits a tone only in the second.
  if (toneHz_ > 0 && !tones_.empty() && tones_.back().endMs < 0) tones_.back().endMs = NowMs();
  if (toneHz_ > 0 && !sounded_.empty() && sounded_.back().endMs < 0) {
    sounded_.back().endMs = WallMs();
  }
  toneHz_ = 0;
}

void HeadlessMachine::StartTone(int hz) {
  // Returns before EndTone, so a pitch that does not reach the speaker leaves the tone now
  // sounding as it is.
  if (!ToneReachesSpeaker(hz)) return;
  EndTone();
  tones_.push_back(ToneRecord{NowMs(), -1, hz});
  sounded_.push_back(ToneRecord{WallMs(), -1, hz});
  toneHz_ = hz;
}

void HeadlessMachine::StopTone() {
  EndTone();
}

// --- Time of day ---------------------------------------------------------------------------------

TimeOfDay HeadlessMachine::ReadTime() {
  // Counted in hundredths since midnight, 10000 microseconds each: a start at 23:59:59.99 is
  // 8639999, and 10 ms later the remainder makes it 0.
  int64_t start =
      ((static_cast<int64_t>(startTime_.hour) * 60 + startTime_.minute) * 60 + startTime_.second) *
          100 +
      startTime_.hundredths;
  // The time of day runs on through a pause.
  int64_t now = (start + (nowUs_ + pausedUs_) / 10000) % kHundredthsPerDay;
  TimeOfDay t;
  t.hundredths = static_cast<int>(now % 100);
  now /= 100;
  t.second = static_cast<int>(now % 60);
  now /= 60;
  t.minute = static_cast<int>(now % 60);
  t.hour = static_cast<int>(now / 60);
  return t;
}

DateOfDay HeadlessMachine::ReadDate() {
  return date_;
}

}  // namespace zorbik

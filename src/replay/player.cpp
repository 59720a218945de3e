#include "replay/player.h"

#include <cstdio>

namespace zorbik {

namespace {

constexpr int64_t kRetraceUs = 16667;
constexpr int kEsc = 27;
constexpr int kFastestPace = 16;
// A game that makes this many calls without asking for an answer has gone astray: a replay of
// it would never end.
constexpr int64_t kCallsWithoutAnswer = 20'000'000;
// A read or a long wait shown in a window waits in slices of this, so that Esc ends it soon.
constexpr int64_t kReadSliceUs = 50'000;
// How often, at most, waits look at the watcher's keys.
constexpr int64_t kLookEveryUs = 50'000;

const char* KindName(AnswerKind kind) {
  switch (kind) {
    case AnswerKind::KeyWaiting:
      return "a look at the keys";
    case AnswerKind::ReadKeyCode:
      return "a key";
    case AnswerKind::ReadTime:
      return "the time";
    case AnswerKind::ReadDate:
      return "the date";
    case AnswerKind::MonotonicMicros:
      return "the timer";
    case AnswerKind::Checkpoint:
      return "a checksum";
    case AnswerKind::CutShort:
      return "its end";
  }
  return "an answer";
}

}  // namespace

Player::Player(const Recording& recording, Machine* inner)
    : recording_(recording), inner_(inner), reader_(recording.records) {}

std::string Player::Where() const {
  const int64_t seconds = playedUs_ / 1'000'000;
  char text[96];
  std::snprintf(text, sizeof text, "at %lld:%02lld of play, answer %llu",
                static_cast<long long>(seconds / 60), static_cast<long long>(seconds % 60),
                static_cast<unsigned long long>(reader_.Taken()));
  return text;
}

void Player::Diverge(const std::string& what) const {
  throw ReplayDiverged{what + " " + Where()};
}

void Player::CountCall() {
  if (++callsSinceAnswer_ > kCallsWithoutAnswer) Diverge("the game stopped asking for answers");
}

Answer Player::Take(AnswerKind kind) {
  callsSinceAnswer_ = 0;
  asksSinceAnswer_ = 0;
  waitsSinceAnswer_ = 0;
  Answer a;
  if (!reader_.Next(a)) {
    if (reader_.Damaged()) Diverge("damaged records");
    Diverge(std::string("the game asked for ") + KindName(kind) + " past its recording's end");
  }
  // A game cut short by a closed window ends where its recording does: here, in the call that
  // would have had the next answer.
  if (a.kind == AnswerKind::CutShort) throw ReplayEnd{};
  if (a.kind != kind) {
    Diverge(std::string("the game asked for ") + KindName(kind) + " where it asked for " +
            KindName(a.kind));
  }
  return a;
}

void Player::TakeWatcherKeys() {
  if (!inner_) return;
  sinceLookUs_ = 0;
  while (inner_->KeyWaiting()) {
    const int code = inner_->ReadKeyCode();
    if (code == 0) inner_->ReadKeyCode();  // the scan code of a key without a character
    if (code == kEsc) throw ReplayEnd{true};
    speed_ = speed_ >= kFastestPace ? 1 : speed_ * 2;
  }
}

void Player::EndIfCutHere() {
  const Answer* next = reader_.Peek();
  if (next && next->kind == AnswerKind::CutShort && next->value == waitsSinceAnswer_) {
    throw ReplayEnd{};
  }
  ++waitsSinceAnswer_;
}

void Player::PacedWait(int64_t us) {
  owedUs_ += us / speed_;
  const int64_t ms = owedUs_ / 1000;
  owedUs_ -= ms * 1000;
  inner_->Wait(static_cast<int>(ms));
}

void Player::Wait(int ms) {
  CountCall();
  EndIfCutHere();
  if (ms <= 0) {
    if (inner_) inner_->Wait(ms);
    return;
  }
  playedUs_ += static_cast<int64_t>(ms) * 1000;
  if (!inner_) return;
  // Every so often a wait looks at the watcher's keys half way through, so that Esc ends the
  // replay soon even where the game looks at none; never at a wait's end, so that a look of the
  // game's own that follows still comes right after a wait, and keeps the pace it had.
  int64_t left = static_cast<int64_t>(ms) * 1000;
  while (left > 0) {
    const bool look = left >= 2000 && sinceLookUs_ >= kLookEveryUs;
    const int64_t slice = look ? std::min(left / 2, kReadSliceUs * speed_) : left;
    PacedWait(slice);
    left -= slice;
    sinceLookUs_ += slice;
    if (look) TakeWatcherKeys();
  }
}

void Player::WaitRetrace() {
  CountCall();
  EndIfCutHere();
  playedUs_ += kRetraceUs;
  if (!inner_) return;
  // Faster, only every so many frames waits for the display.
  if (++retraces_ % speed_ == 0) {
    inner_->WaitRetrace();
  } else {
    inner_->Wait(0);
  }
}

bool Player::KeyWaiting() {
  CountCall();
  // Asked of the real machine as the game asked it, so that a loop that only looks for keys
  // keeps the pace it had.
  TakeWatcherKeys();
  return Take(AnswerKind::KeyWaiting).value != 0;
}

int Player::ReadKeyCode() {
  CountCall();
  const Answer a = Take(AnswerKind::ReadKeyCode);
  playedUs_ += a.extra * 1000;
  if (inner_) {
    // The key comes after as long as the player took to press it.
    int64_t left = a.extra * 1000;
    TakeWatcherKeys();
    while (left > 0) {
      const int64_t slice = std::min(left, kReadSliceUs * speed_);
      PacedWait(slice);
      left -= slice;
      TakeWatcherKeys();
    }
  }
  return static_cast<int>(a.value);
}

void Player::StartTone(int hz) {
  CountCall();
  if (inner_) inner_->StartTone(hz);
}

void Player::StopTone() {
  CountCall();
  if (inner_) inner_->StopTone();
}

TimeOfDay Player::ReadTime() {
  CountCall();
  return TimeOfHundredths(Take(AnswerKind::ReadTime).value);
}

DateOfDay Player::ReadDate() {
  CountCall();
  const Answer a = Take(AnswerKind::ReadDate);
  DateOfDay d;
  d.year = static_cast<int>(a.value / 10000);
  d.month = static_cast<int>(a.value / 100 % 100);
  d.day = static_cast<int>(a.value % 100);
  d.weekday = static_cast<int>(a.extra);
  return d;
}

int64_t Player::MonotonicMicros() {
  CountCall();
  return Take(AnswerKind::MonotonicMicros).value;
}

void Player::NoteGameEnds(const GameSummary&) {
  if (reader_.Peek()) Diverge("the game ended before its recording did");
  if (reader_.Damaged()) Diverge("damaged records");
  throw ReplayEnd{};
}

bool Player::CheckpointDue() {
  const Answer* next = reader_.Peek();
  if (next && next->kind == AnswerKind::Checkpoint && next->extra == asksSinceAnswer_) return true;
  ++asksSinceAnswer_;
  return false;
}

void Player::NoteCheckpoint(uint32_t checksum) {
  const Answer a = Take(AnswerKind::Checkpoint);
  if (static_cast<uint32_t>(a.value) != checksum) {
    char text[64];
    std::snprintf(text, sizeof text, "checksum %u of %u differs", matched_ + 1,
                  recording_.header.checkpoints);
    Diverge(text);
  }
  ++matched_;
}

}  // namespace zorbik

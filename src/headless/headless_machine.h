// The test machine: a virtual clock that a wait advances at once, scripted keys, a log of tones
// and published frames, and a budget after which the run ends with ScriptEnd.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "pc/keyboard.h"
#include "pc/machine.h"

namespace zorbik {

// Thrown from a blocking call when the script's budget is spent or a read finds no key left.
struct ScriptEnd {};

struct ToneRecord {
  int64_t startMs = 0;
  int64_t endMs = -1;  // -1 while the tone still sounds
  int hz = 0;
};

class HeadlessMachine : public Machine {
 public:
  HeadlessMachine();

  // Keys in the PC's buffer at most; more arriving while it is full are lost.
  static constexpr std::size_t kKeyBufferSize = KeyBuffer::kKeys;
  // The step of virtual time a WaitRetrace takes when there is no display to follow.
  static constexpr int64_t kRetraceUs = 16667;
  // A KeyWaiting that finds nothing right after another one did, with no wait between, costs
  // this much virtual time, as the desktop machine holds such a loop to one look a millisecond.
  // A wait of 0 ms is no wait: a game at speed 0 still moves the clock.
  static constexpr int64_t kIdlePollUs = 1000;
  // KeyWaiting asked this often in a row with no wait between, and the display the same all the
  // while, is a loop that only looks for a key: nothing changes before the next key lands, so the
  // clock goes straight there (and the run ends when no key is left).
  static constexpr int64_t kIdlePollLimit = 1000;

  // Script: codes that are waiting from the game's next read on, in order. They come before any
  // key that lands in the buffer later, and the buffer's limit does not apply to them.
  void Type(std::initializer_list<int> codes);
  void TypeText(std::string_view text);
  // A key without a character: 0, then its scan code.
  void TypeScan(int scanCode);
  // A key that lands in the key buffer when the virtual clock reaches atMs (dropped when the
  // buffer is full then). A key without a character takes one place and gives two codes.
  void KeyAt(int64_t atMs, int code);
  void ScanAt(int64_t atMs, int scanCode);
  // A pause of lengthMs, as the player's Pause key makes it: taken by the game's first blocking
  // call at or after game time atMs, or in the middle of a wait that runs across atMs. The game's
  // clock stands still through it; the wall clock and the time of day run on.
  void PauseAt(int64_t atMs, int64_t lengthMs);
  // The window is closed (or the process told to stop) at this virtual time: the first blocking
  // call from then on, and every one after it, raises ProgramExit{0}, as on the desktop.
  void QuitAt(int64_t atMs) { quitAtUs_ = atMs * 1000; }

  // Budget: the run ends once virtual time passes this many ms, or after this many blocking calls.
  void SetTimeBudget(int64_t ms) { timeBudgetMs_ = ms; }
  void SetCallBudget(int64_t calls) { callBudget_ = calls; }
  // Virtual time of day at virtual time 0.
  void SetTimeOfDay(TimeOfDay t);
  void SetDate(DateOfDay d) { date_ = d; }
  void SetDisplayPresent(bool present) { displayPresent_ = present; }
  bool DisplayPresent() const override { return displayPresent_; }

  int64_t NowMs() const { return nowUs_ / 1000; }
  int64_t NowUs() const { return nowUs_; }
  // The game's time plus the pauses taken.
  int64_t WallMs() const { return (nowUs_ + pausedUs_) / 1000; }
  // Tones as the game held them, on its own clock.
  const std::vector<ToneRecord>& Tones() const { return tones_; }
  // What the speaker played, on the wall clock: silent through a pause, so a tone held across
  // one sounds in two pieces.
  const std::vector<ToneRecord>& Sounded() const { return sounded_; }
  void ClearTones() {
    tones_.clear();
    sounded_.clear();
  }
  int CurrentTone() const { return toneHz_; }
  int64_t RetraceCount() const { return retraces_; }
  int64_t WaitCount() const { return waits_; }
  int64_t TotalWaitMs() const { return totalWaitUs_ / 1000; }
  int64_t CallCount() const { return calls_; }
  // The frame published by the last blocking call.
  const Frame& LastFrame() const { return frame_; }
  // Keys not read yet: scripted codes, keys in the buffer and keys still to come.
  std::size_t PendingKeys() const {
    return script_.size() + buffer_.Keys() + scheduled_.size() + (buffer_.HalfRead() ? 1 : 0);
  }
  std::size_t BufferedKeys() const { return buffer_.Keys(); }
  // Codes typed with Type, TypeText or TypeScan that the game has not read yet; a driver that
  // types tells its own keys by this from the keys that landed in the buffer.
  std::size_t TypedCodes() const { return script_.size(); }

  void Wait(int ms) override;
  void WaitRetrace() override;
  bool KeyWaiting() override;
  int ReadKeyCode() override;
  void StartTone(int hz) override;
  void StopTone() override;
  TimeOfDay ReadTime() override;
  DateOfDay ReadDate() override;
  int64_t MonotonicMicros() override { return nowUs_; }
  // The key a game controller's accepting button would type now, as the game last set it.
  void SetAcceptKey(int code) override { acceptKey_ = code; }
  int AcceptKey() const { return acceptKey_; }

 private:
  struct Scheduled {
    int64_t atUs;
    BufferedKey key;
  };
  void Schedule(int64_t atMs, BufferedKey key);
  struct Pause {
    int64_t atUs, lengthUs;
  };
  void TakePause();
  void Advance(int64_t us);
  void AdvanceTo(int64_t us);
  // To the next key that lands, or to the quit; the run ends when neither is coming.
  void AdvanceToNextKey();
  void Publish();
  void CountCall();
  void ThrowIfQuitting() const;
  void Deliver();
  bool CodeWaiting() const;
  int TakeCode();
  void EndTone();

  int64_t nowUs_ = 0;
  int64_t timeBudgetMs_ = 10LL * 60 * 60 * 1000;
  int64_t callBudget_ = 50'000'000;
  int64_t calls_ = 0;
  int64_t retraces_ = 0;
  int64_t waits_ = 0;
  int64_t totalWaitUs_ = 0;
  std::deque<int> script_;
  KeyBuffer buffer_;
  std::deque<Scheduled> scheduled_;  // by time
  int64_t idlePolls_ = 0;            // KeyWaiting said no this many times with no wait between
  bool lookedLast_ = false;          // the last call was a KeyWaiting that found nothing, and no
                                     // time has passed since
  int64_t quitAtUs_ = -1;
  int64_t frameChanges_ = 0;      // how often a blocking call found the display changed
  int64_t idleFrameChanges_ = 0;  // frameChanges_ at the first of the looks in a row
  std::vector<ToneRecord> tones_;
  std::vector<ToneRecord> sounded_;
  std::deque<Pause> pauses_;  // by time
  int64_t pausedUs_ = 0;
  int toneHz_ = 0;
  TimeOfDay startTime_{12, 0, 0, 0};
  DateOfDay date_{1991, 6, 14, 5};
  Frame frame_;
  bool displayPresent_ = true;
  int acceptKey_ = 13;
};

}  // namespace zorbik

// A replay file: a small header, then, compressed with zlib, the state the game began in and the
// machine's answers to the game in order, run-length coded, with a checksum of the game's state
// every few seconds of play. The same bytes on every machine; docs/replays.md has the layout.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pc/machine.h"

namespace zorbik {

inline constexpr char kReplayMagic[8] = {'Z', 'O', 'R', 'B', 'I', 'K', 'R', 'P'};
// The format this game writes, and the oldest it still plays.
inline constexpr uint16_t kReplayFormat = 1;

// Limits a reader holds a file to, so that a damaged or hostile file costs little: far above any
// game played (a ten-minute game holds about 120,000 answers and inflates to some 100 KiB).
inline constexpr std::size_t kReplayHeaderLimit = 1024;
inline constexpr std::size_t kReplayBodyLimit = 16 << 20;  // compressed or not
inline constexpr uint32_t kReplayAnswerLimit = 50'000'000;
// The monotonic clock a replay may answer: from 0 to some 50 days of a program's run. The timer
// chip turns microseconds into its counts by a multiplication that larger ones would overflow.
inline constexpr int64_t kMicrosLimit = int64_t{1} << 42;

// How the game ended: at the play-again menu, or cut short by a closed window or a stop signal.
enum class ReplayEnding : uint8_t { Menu = 1, CutShort = 2 };

struct ReplayHeader {
  uint16_t format = kReplayFormat;
  std::string gameVersion;
  DateOfDay date;  // when the game began
  TimeOfDay time;
  GameSummary summary;  // the answers of the sign-in and the result
  uint8_t opening = 1;  // GameOpening
  ReplayEnding ending = ReplayEnding::Menu;
  uint32_t durationMs = 0;  // the game's clock from its first answer to its last
  uint32_t answers = 0;
  uint32_t checkpoints = 0;
};

// One answer the machine gave the game thread, or a checksum the game handed in.
enum class AnswerKind : uint8_t {
  KeyWaiting = 1,   // value: 0 or 1
  ReadKeyCode = 2,  // value: the code; extra: ms the read waited, for the pace of a replay
  ReadTime = 3,     // value: hundredths since midnight
  ReadDate = 4,     // value: year * 10000 + month * 100 + day; extra: weekday
  MonotonicMicros = 5,
  // value: the checksum; extra: how often the game was asked whether one was due, and it was
  // not, since the answer before (steps of play can pass without any answer)
  Checkpoint = 6,
  // The last record of a game cut short: value, how many waits it made after its last answer;
  // the close came in the wait after them (or in the next call for an answer).
  CutShort = 7,
};

struct Answer {
  AnswerKind kind = AnswerKind::KeyWaiting;
  int64_t value = 0;
  int64_t extra = 0;
  bool operator==(const Answer&) const = default;
};

// Writes answers as records as they come: a record equal to the one before, or a pair of records
// equal to the two before, only counts up a run, so a game's steady beat costs next to nothing.
class AnswerWriter {
 public:
  void Add(const Answer& answer);
  // The records, with any open run closed. The writer can go on after it.
  std::string Finish();
  uint32_t Count() const { return count_; }
  std::size_t Size() const { return bytes_.size(); }

 private:
  void Emit(const std::string& record);
  void CloseRun();

  std::string bytes_;
  std::string last1_, last2_;  // the last two records written out, newest first
  std::string record_;         // scratch, kept to spare an allocation an answer
  int runLength_ = 0;          // 0: no run; 1: of last1_; 2: of the pair (last2_, last1_)
  uint64_t runCount_ = 0;      // repeats in the run
  bool halfPair_ = false;      // the run's pair has been matched by its first record only
  int64_t lastTime_ = 0, lastMicros_ = 0;
  uint32_t count_ = 0;
};

// Reads the records back as answers, one at a time; never more than the header's count.
class AnswerReader {
 public:
  explicit AnswerReader(std::string_view records) : bytes_(records) {}
  // False at the end of the records, or on a damaged record (Damaged() says which).
  bool Next(Answer& answer);
  // The next answer, without taking it; null at the end.
  const Answer* Peek();
  bool Damaged() const { return damaged_; }
  uint64_t Taken() const { return taken_; }

 private:
  bool ReadRecord();

  std::string_view bytes_;
  std::size_t pos_ = 0;
  Answer last1_, last2_;
  bool haveLast1_ = false, haveLast2_ = false;
  uint64_t repeatLeft_ = 0;  // answers of a run still to give
  int runLength_ = 0;
  bool pairPhase_ = false;  // in a pair run: the next answer is the pair's second
  std::optional<Answer> peeked_;
  int64_t lastTime_ = 0, lastMicros_ = 0;
  bool damaged_ = false;
  uint64_t taken_ = 0;
};

struct Recording {
  ReplayHeader header;
  std::string startState;
  std::string records;  // AnswerWriter's bytes
};

std::string EncodeReplay(const Recording& recording);

// Why a file is not a replay this game can play; empty when it is one.
struct ReplayFault {
  std::string reason;
};
// Reads a whole file: header, body, and one pass over the records to see that they are whole
// and as many as the header says. Never allocates more than the limits above.
std::optional<Recording> DecodeReplay(std::string_view file, ReplayFault& fault);

// The time of day as a count of hundredths, and back.
int64_t HundredthsOf(const TimeOfDay& t);
TimeOfDay TimeOfHundredths(int64_t hundredths);

}  // namespace zorbik

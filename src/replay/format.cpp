/*
 * Turns a recorded game into the bytes of a replay file and back. On the way out, each answer
 * becomes a short tagged record, repeats are folded into runs, and the records are deflated behind
 * a header guarded by a CRC. On the way in, the same steps run backwards, and sizes are checked
 * before memory is spent on them. Writer and reader both keep the last two records, the last time
 * and the last microsecond count, and these must change in step on both sides, or every later
 * repeat or step would decode to something else.
 */
#include "replay/format.h"

#include <zlib.h>

#include <cstring>
#include <limits>

namespace zorbik {

namespace {

// 8,640,000, the modulus for all time-of-day arithmetic here.
constexpr int64_t kHundredthsPerDay = 24LL * 60 * 60 * 100;

// Record tags.
enum : uint8_t {
  // These numbers stand in saved files and differ from the AnswerKind values, so changing one
  // makes existing replays unreadable.
  kTagKeyNone = 0x01,
  kTagKeyWaiting = 0x02,
  kTagReadKey = 0x03,
  kTagTime = 0x04,
  kTagDate = 0x05,
  kTagMicros = 0x06,
  kTagCheckpoint = 0x07,
  kTagRepeat = 0x08,
  kTagRepeatPair = 0x09,
  kTagCutShort = 0x0A,
  kTagTimeShort = 0x10,  // 0x10 + a step of 0 to 15 hundredths
};
// The short forms take up tags 0x10 to 0x1F, so a new tag has to stay clear of that range.
constexpr int64_t kShortTimeSteps = 16;
constexpr int kKeyCodeLimit = 0x1FF;

// Seven bits a byte, lowest first, the top bit set while more follow: 300 becomes AC 02, and
// anything below 128 takes one byte.
void PutVarint(std::string& out, uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7F) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

// Folds the sign into the lowest bit so that small negative steps stay short as varints: 0, -1, 1,
// -2 become 0, 1, 2, 3.
uint64_t ZigZag(int64_t v) {
  return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63);
}
int64_t UnZigZag(uint64_t v) {
  return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1);
}

// The step from one time of day to the next, the short way round midnight.
int64_t TimeStep(int64_t from, int64_t to) {
  // The result lies above minus half a day and goes up to plus half a day. From 8,639,990 to 5 the
  // difference is -8,639,985, and adding a day makes it a step of 15.
  int64_t d = (to - from) % kHundredthsPerDay;
  if (d > kHundredthsPerDay / 2) d -= kHundredthsPerDay;
  if (d <= -kHundredthsPerDay / 2) d += kHundredthsPerDay;
  return d;
}

// Lowest byte first whatever the processor's own order; bits above the given width are dropped, so
// the value must fit.
void PutLe(std::string& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
}

// Bytes in order, with every read checked; once one fails, all later ones fail.
class Bytes {
 public:
  explicit Bytes(std::string_view s) : s_(s) {}
  bool Le(uint64_t& v, int bytes) {
    v = 0;
    // pos_ never passes the end, so this subtraction cannot wrap. A failed read leaves v at 0 and
    // the position where it was.
    if (!ok_ || s_.size() - pos_ < static_cast<std::size_t>(bytes)) return ok_ = false;
    for (int i = 0; i < bytes; ++i) {
      v |= static_cast<uint64_t>(static_cast<uint8_t>(s_[pos_ + static_cast<std::size_t>(i)]))
           << (8 * i);
    }
    pos_ += static_cast<std::size_t>(bytes);
    return true;
  }
  bool Varint(uint64_t& v) {
    v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      uint64_t byte = 0;
      if (!Le(byte, 1)) return false;
      // The tenth byte has room for one bit of a 64-bit value; more would be shifted out unseen,
      // so it counts as damage.
      if (shift == 63 && byte > 1) return ok_ = false;
      v |= (byte & 0x7F) << shift;
      if ((byte & 0x80) == 0) return true;
    }
    return ok_ = false;
  }
  // One length byte, then the characters. On failure t keeps what it held.
  bool Text(std::string& t, std::size_t limit) {
    uint64_t n = 0;
    if (!Le(n, 1) || n > limit || s_.size() - pos_ < n) return ok_ = false;
    t.assign(s_.substr(pos_, n));
    pos_ += n;
    return true;
  }
  bool AtEnd() const { return pos_ >= s_.size(); }
  std::size_t Pos() const { return pos_; }
  bool Ok() const { return ok_; }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

void PutText(std::string& out, const std::string& t) {
  // The length has a single byte, so longer text is cut to its first 255 bytes.
  const std::size_t n = std::min<std::size_t>(t.size(), 255);
  PutLe(out, n, 1);
  out.append(t, 0, n);
}

// Stores the bit pattern, so a score comes back exactly, with no rounding through text.
void PutDouble(std::string& out, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  PutLe(out, bits, 8);
}

bool TakeDouble(Bytes& b, double& d) {
  uint64_t bits = 0;
  if (!b.Le(bits, 8)) return false;
  std::memcpy(&d, &bits, sizeof d);
  return true;
}

// The fields carry no tags: their order and widths are the format, and ReadHeader must mirror them
// line for line. The start time is kept to whole seconds.
std::string HeaderBytes(const ReplayHeader& h) {
  std::string out;
  PutText(out, h.gameVersion);
  PutLe(out, static_cast<uint16_t>(h.date.year), 2);
  PutLe(out, static_cast<uint8_t>(h.date.month), 1);
  PutLe(out, static_cast<uint8_t>(h.date.day), 1);
  PutLe(out, static_cast<uint8_t>(h.date.weekday), 1);
  PutLe(out, static_cast<uint8_t>(h.time.hour), 1);
  PutLe(out, static_cast<uint8_t>(h.time.minute), 1);
  PutLe(out, static_cast<uint8_t>(h.time.second), 1);
  PutText(out, h.summary.name);
  PutLe(out, static_cast<uint16_t>(h.summary.speed), 2);
  PutLe(out, h.summary.soundOff ? 1 : 0, 1);
  PutLe(out, static_cast<uint16_t>(h.summary.gameType), 2);
  PutLe(out, static_cast<uint16_t>(h.summary.delayUnit), 2);
  PutDouble(out, h.summary.score);
  PutDouble(out, h.summary.highScore);
  PutLe(out, static_cast<uint16_t>(h.summary.level), 2);
  PutLe(out, h.opening, 1);
  PutLe(out, static_cast<uint8_t>(h.ending), 1);
  PutLe(out, h.durationMs, 4);
  PutLe(out, h.answers, 4);
  PutLe(out, h.checkpoints, 4);
  PutLe(out, h.summary.checksum, 4);
  return out;
}

// The reads go unchecked one by one, because a failed read gives 0 and makes the rest fail too;
// Ok() at the end covers them all. Bytes left over are refused as well.
bool ReadHeader(std::string_view bytes, ReplayHeader& h) {
  Bytes b(bytes);
  uint64_t v = 0;
  b.Text(h.gameVersion, 64);
  b.Le(v, 2), h.date.year = static_cast<int>(v);
  b.Le(v, 1), h.date.month = static_cast<int>(v);
  b.Le(v, 1), h.date.day = static_cast<int>(v);
  b.Le(v, 1), h.date.weekday = static_cast<int>(v);
  b.Le(v, 1), h.time.hour = static_cast<int>(v);
  b.Le(v, 1), h.time.minute = static_cast<int>(v);
  b.Le(v, 1), h.time.second = static_cast<int>(v);
  b.Text(h.summary.name, 255);
  // Going through int16_t brings back the sign: -1 is written as FFFF, read as 65535 and becomes
  // -1 again.
  b.Le(v, 2), h.summary.speed = static_cast<int16_t>(v);
  b.Le(v, 1), h.summary.soundOff = v != 0;
  b.Le(v, 2), h.summary.gameType = static_cast<int16_t>(v);
  b.Le(v, 2), h.summary.delayUnit = static_cast<int16_t>(v);
  TakeDouble(b, h.summary.score);
  TakeDouble(b, h.summary.highScore);
  b.Le(v, 2), h.summary.level = static_cast<int16_t>(v);
  b.Le(v, 1), h.opening = static_cast<uint8_t>(v);
  b.Le(v, 1), h.ending = static_cast<ReplayEnding>(v);
  b.Le(v, 4), h.durationMs = static_cast<uint32_t>(v);
  b.Le(v, 4), h.answers = static_cast<uint32_t>(v);
  b.Le(v, 4), h.checkpoints = static_cast<uint32_t>(v);
  b.Le(v, 4), h.summary.checksum = static_cast<uint32_t>(v);
  if (!b.Ok() || !b.AtEnd()) return false;
  return h.date.month >= 1 && h.date.month <= 12 && h.date.day >= 1 && h.date.day <= 31 &&
         h.date.weekday >= 0 && h.date.weekday <= 6 && h.time.hour < 24 && h.time.minute < 60 &&
         h.time.second < 60 && h.opening >= 1 && h.opening <= 4 &&
         (h.ending == ReplayEnding::Menu || h.ending == ReplayEnding::CutShort) &&
         h.answers <= kReplayAnswerLimit && h.checkpoints <= h.answers;
}

}  // namespace

int64_t HundredthsOf(const TimeOfDay& t) {
  return ((static_cast<int64_t>(t.hour) * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths;
}

// Takes any count, also a negative one: -1 wraps to 8,639,999, which is 23:59:59 and 99
// hundredths.
TimeOfDay TimeOfHundredths(int64_t h) {
  h %= kHundredthsPerDay;
  if (h < 0) h += kHundredthsPerDay;
  TimeOfDay t;
  t.hundredths = static_cast<int>(h % 100);
  h /= 100;
  t.second = static_cast<int>(h % 60);
  h /= 60;
  t.minute = static_cast<int>(h % 60);
  t.hour = static_cast<int>(h / 60);
  return t;
}

// --- Writing answers ----------------------------------------------------------------------------

void AnswerWriter::Add(const Answer& a) {
  // Counts answers, not records, so repeats folded into a run count too, as do checkpoints and the
  // cut-short mark. The reader's Taken() counts the same way.
  ++count_;
  record_.clear();
  switch (a.kind) {
    case AnswerKind::KeyWaiting:
      record_.push_back(static_cast<char>(a.value ? kTagKeyWaiting : kTagKeyNone));
      break;
    case AnswerKind::ReadKeyCode:
      record_.push_back(static_cast<char>(kTagReadKey));
      PutVarint(record_, static_cast<uint64_t>(a.value));
      PutVarint(record_, static_cast<uint64_t>(a.extra));
      break;
    case AnswerKind::ReadTime: {
      // Times are stored as steps so that a clock advancing evenly gives identical records, which
      // the run logic below can fold.
      const int64_t step = TimeStep(lastTime_, a.value);
      lastTime_ = a.value;
      // A step of 15 is the single byte 1F; 16 needs the long form, 04 20. A step backwards takes
      // the long form too.
      if (step >= 0 && step < kShortTimeSteps) {
        record_.push_back(static_cast<char>(kTagTimeShort + step));
      } else {
        record_.push_back(static_cast<char>(kTagTime));
        PutVarint(record_, ZigZag(step));
      }
      break;
    }
    case AnswerKind::ReadDate:
      record_.push_back(static_cast<char>(kTagDate));
      PutVarint(record_, static_cast<uint64_t>(a.value));
      PutLe(record_, static_cast<uint64_t>(a.extra), 1);
      break;
    case AnswerKind::MonotonicMicros:
      record_.push_back(static_cast<char>(kTagMicros));
      PutVarint(record_, ZigZag(a.value - lastMicros_));
      lastMicros_ = a.value;
      break;
    case AnswerKind::CutShort:
      record_.push_back(static_cast<char>(kTagCutShort));
      PutVarint(record_, static_cast<uint64_t>(a.value));
      break;
    case AnswerKind::Checkpoint:
      record_.push_back(static_cast<char>(kTagCheckpoint));
      PutLe(record_, static_cast<uint64_t>(a.value), 4);
      PutVarint(record_, static_cast<uint64_t>(a.extra));
      break;
  }

  // With a run open, the record either extends it or closes it and is then looked at afresh below.
  // Records A B A B A C come out as A, B, a pair repeat of 1, A, C.
  if (runLength_ == 1) {
    if (record_ == last1_) {
      ++runCount_;
      return;
    }
    CloseRun();
  } else if (runLength_ == 2) {
    if (!halfPair_ && record_ == last2_) {
      halfPair_ = true;
      return;
    }
    if (halfPair_ && record_ == last1_) {
      halfPair_ = false;
      ++runCount_;
      return;
    }
    CloseRun();
  }
  if (!last1_.empty() && record_ == last1_) {
    runLength_ = 1;
    runCount_ = 1;
    return;
  }
  if (!last2_.empty() && record_ == last2_) {
    runLength_ = 2;
    // The count is still 0 because only half of the pair has come again; it rises once the second
    // half matches.
    runCount_ = 0;
    halfPair_ = true;
    return;
  }
  Emit(record_);
}

// Only records written out in full pass through here; the reader shifts its own last two at the
// same points.
void AnswerWriter::Emit(const std::string& record) {
  bytes_ += record;
  last2_ = last1_;
  last1_ = record;
}

void AnswerWriter::CloseRun() {
  if (runLength_ == 1) {
    bytes_.push_back(static_cast<char>(kTagRepeat));
    PutVarint(bytes_, runCount_);
    // After a single run the last two answers are alike. The reader does the same when it meets
    // the repeat, so later pair matches agree.
    last2_ = last1_;
  } else if (runLength_ == 2) {
    // A pair that never came round in full writes no repeat, since the reader takes a count of 0
    // for damage.
    if (runCount_ > 0) {
      bytes_.push_back(static_cast<char>(kTagRepeatPair));
      PutVarint(bytes_, runCount_);
    }
    if (halfPair_) {
      // Emit takes a reference and overwrites last2_ before it copies the record, so it needs a
      // copy here; passing last2_ itself would put the wrong record in last1_.
      const std::string first = last2_;
      Emit(first);
    }
  }
  runLength_ = 0;
  runCount_ = 0;
  halfPair_ = false;
}

std::string AnswerWriter::Finish() {
  CloseRun();
  return bytes_;
}

// --- Reading answers ----------------------------------------------------------------------------

namespace {

// A record as it stands in the file: times and microseconds as steps from the answer before.
Answer Raw(AnswerKind kind, int64_t value, int64_t extra = 0) {
  return Answer{kind, value, extra};
}

}  // namespace

// Decodes one record and moves pos_ past it only if it is sound. A plain record lands in last1_; a
// repeat leaves last1_ alone and sets repeatLeft_ for Next to work off.
bool AnswerReader::ReadRecord() {
  Bytes b(bytes_.substr(pos_));
  uint64_t tag = 0;
  if (!b.Le(tag, 1)) return false;
  uint64_t v = 0, w = 0;
  Answer raw;
  bool fine = true;
  if (tag == kTagKeyNone || tag == kTagKeyWaiting) {
    raw = Raw(AnswerKind::KeyWaiting, tag == kTagKeyWaiting ? 1 : 0);
  } else if (tag == kTagReadKey) {
    fine = b.Varint(v) && b.Varint(w) && v <= kKeyCodeLimit && w <= 0xFFFFFFFFu;
    raw = Raw(AnswerKind::ReadKeyCode, static_cast<int64_t>(v), static_cast<int64_t>(w));
  } else if (tag == kTagTime) {
    // No step is longer than a day, which keeps the sum in Next small.
    fine = b.Varint(v) && v <= ZigZag(kHundredthsPerDay);
    raw = Raw(AnswerKind::ReadTime, UnZigZag(v));
  } else if (tag >= kTagTimeShort && tag < kTagTimeShort + kShortTimeSteps) {
    raw = Raw(AnswerKind::ReadTime, static_cast<int64_t>(tag - kTagTimeShort));
  } else if (tag == kTagDate) {
    fine = b.Varint(v) && b.Le(w, 1) && v <= 99991231 && w <= 6 && v % 100 >= 1 && v % 100 <= 31 &&
           v / 100 % 100 >= 1 && v / 100 % 100 <= 12;
    raw = Raw(AnswerKind::ReadDate, static_cast<int64_t>(v), static_cast<int64_t>(w));
  } else if (tag == kTagMicros) {
    // Limits the step to 2^42 either way, so adding it to a clock within the same limit cannot
    // overflow.
    fine = b.Varint(v) && v <= ZigZag(kMicrosLimit);
    raw = Raw(AnswerKind::MonotonicMicros, UnZigZag(v));
  } else if (tag == kTagCheckpoint) {
    fine = b.Le(v, 4) && b.Varint(w) && w <= 0xFFFFFFFFu;
    raw = Raw(AnswerKind::Checkpoint, static_cast<int64_t>(v), static_cast<int64_t>(w));
  } else if (tag == kTagCutShort) {
    // Only ever last.
    fine = b.Varint(v) && v <= 0xFFFFFFFFu && b.AtEnd();
    raw = Raw(AnswerKind::CutShort, static_cast<int64_t>(v));
  } else if (tag == kTagRepeat || tag == kTagRepeatPair) {
    const int length = tag == kTagRepeat ? 1 : 2;
    // A repeat needs something to repeat, and at least one round of it. The limit on v also keeps
    // the multiplication below from overflowing.
    if (!b.Varint(v) || v == 0 || v > kReplayAnswerLimit || !haveLast1_ ||
        (length == 2 && !haveLast2_)) {
      return !(damaged_ = true);
    }
    pos_ += b.Pos();
    runLength_ = length;
    repeatLeft_ = v * static_cast<uint64_t>(length);
    pairPhase_ = false;
    if (length == 1) {
      last2_ = last1_;
      haveLast2_ = true;
    }
    return true;
  } else {
    fine = false;
  }
  if (!fine || !b.Ok()) return !(damaged_ = true);
  pos_ += b.Pos();
  last2_ = last1_;
  haveLast2_ = haveLast1_;
  // Kept as the raw step, not the finished time, so that each repeat in a run moves the clock on
  // again.
  last1_ = raw;
  haveLast1_ = true;
  runLength_ = 0;
  repeatLeft_ = 0;
  return true;
}

bool AnswerReader::Next(Answer& answer) {
  if (peeked_) {
    answer = *peeked_;
    peeked_.reset();
    return true;
  }
  if (damaged_) return false;
  Answer raw;
  if (repeatLeft_ > 0) {
    --repeatLeft_;
    if (runLength_ == 1) {
      raw = last1_;
    } else {
      // The older record of the pair comes first: after A B, last2_ is A and last1_ is B.
      raw = pairPhase_ ? last1_ : last2_;
      pairPhase_ = !pairPhase_;
    }
  } else {
    if (pos_ >= bytes_.size()) return false;
    if (!ReadRecord()) return false;
    // A repeat gives no answer itself. The call goes one level deep, since repeatLeft_ is now
    // above 0 and no further record is read.
    if (repeatLeft_ > 0) return Next(answer);
    raw = last1_;
  }
  // Caps the total over all runs, because a few bytes of repeats can stand for millions of
  // answers.
  if (++taken_ > kReplayAnswerLimit) {
    damaged_ = true;
    return false;
  }
  answer = raw;
  if (raw.kind == AnswerKind::ReadTime) {
    // The day is added before the second remainder because a step back across midnight makes the
    // first one negative.
    lastTime_ =
        ((lastTime_ + raw.value) % kHundredthsPerDay + kHundredthsPerDay) % kHundredthsPerDay;
    answer.value = lastTime_;
  } else if (raw.kind == AnswerKind::MonotonicMicros) {
    const int64_t next = lastMicros_ + raw.value;
    if (next < 0 || next > kMicrosLimit) {
      damaged_ = true;
      return false;
    }
    lastMicros_ = next;
    answer.value = next;
  }
  return true;
}

// Takes the answer early and holds it for Next, so Taken() already counts it and the clocks have
// moved. The pointer holds until Next hands the answer out. Null can also mean damage, which
// Damaged() tells apart.
const Answer* AnswerReader::Peek() {
  if (!peeked_) {
    Answer a;
    if (!Next(a)) return nullptr;
    peeked_ = a;
  }
  return &*peeked_;
}

// --- Files -------------------------------------------------------------------------------------

std::string EncodeReplay(const Recording& r) {
  std::string body;
  // The state's length goes first, since nothing else marks where the state ends and the records
  // begin.
  PutLe(body, r.startState.size(), 4);
  body += r.startState;
  body += r.records;
  uLongf packedSize = compressBound(static_cast<uLong>(body.size()));
  std::string packed(packedSize, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
            reinterpret_cast<const Bytef*>(body.data()), static_cast<uLong>(body.size()), 9);
  packed.resize(packedSize);

  const std::string header = HeaderBytes(r.header);
  std::string out(kReplayMagic, sizeof kReplayMagic);
  PutLe(out, r.header.format, 2);
  PutLe(out, header.size(), 2);
  out += header;
  PutLe(out, body.size(), 4);
  PutLe(out, packed.size(), 4);
  // Covers everything before it, from the magic to both sizes. The packed data is left to the
  // checksum zlib keeps in its own stream.
  PutLe(out, crc32(0, reinterpret_cast<const Bytef*>(out.data()), static_cast<uInt>(out.size())),
        4);
  out += packed;
  return out;
}

std::optional<Recording> DecodeReplay(std::string_view file, ReplayFault& fault) {
  const auto fail = [&](const char* reason) {
    fault.reason = reason;
    return std::nullopt;
  };
  if (file.size() < sizeof kReplayMagic ||
      std::memcmp(file.data(), kReplayMagic, sizeof kReplayMagic) != 0) {
    return fail("not a replay");
  }
  Bytes b(file.substr(sizeof kReplayMagic));
  uint64_t format = 0, headerSize = 0;
  if (!b.Le(format, 2) || !b.Le(headerSize, 2)) return fail("truncated in its header");
  if (format > kReplayFormat || format == 0) return fail("made by a newer game: format unknown");
  if (headerSize > kReplayHeaderLimit) return fail("damaged header");
  const std::size_t headerStart = sizeof kReplayMagic + 4;
  // The 12 bytes are the two sizes and the CRC. With a 60-byte header, fixedEnd is 12 + 60 + 12 =
  // 84, and the CRC covers the first 80 bytes.
  const std::size_t fixedEnd = headerStart + headerSize + 12;
  if (file.size() < fixedEnd) return fail("truncated in its header");
  Bytes tail(file.substr(headerStart + headerSize));
  uint64_t bodySize = 0, packedSize = 0, crc = 0;
  tail.Le(bodySize, 4);
  tail.Le(packedSize, 4);
  tail.Le(crc, 4);
  const uLong actual =
      crc32(0, reinterpret_cast<const Bytef*>(file.data()), static_cast<uInt>(fixedEnd - 4));
  if (actual != crc) return fail("damaged header");
  Recording r;
  if (!ReadHeader(file.substr(headerStart, headerSize), r.header)) return fail("damaged header");
  // The format number stands outside the header bytes, so ReadHeader does not fill it in.
  r.header.format = static_cast<uint16_t>(format);
  // Must come before body is allocated. The lower bound of 4 makes room for the state's length and
  // keeps body.size() - 4 from wrapping.
  if (bodySize > kReplayBodyLimit || packedSize > kReplayBodyLimit || bodySize < 4) {
    return fail("damaged header");
  }
  if (file.size() - fixedEnd < packedSize) return fail("truncated");
  if (file.size() - fixedEnd > packedSize) return fail("damaged: bytes after its end");

  std::string body(bodySize, '\0');
  uLongf outSize = static_cast<uLongf>(bodySize);
  uLong inSize = static_cast<uLong>(packedSize);
  const int z = uncompress2(reinterpret_cast<Bytef*>(body.data()), &outSize,
                            reinterpret_cast<const Bytef*>(file.data() + fixedEnd), &inSize);
  // Inflating must fill the body exactly and use up all the input; a shorter result or spare
  // packed bytes mean the sizes in the header are untrue.
  if (z != Z_OK || outSize != bodySize || inSize != packedSize) return fail("damaged records");

  Bytes bb(body);
  uint64_t stateSize = 0;
  bb.Le(stateSize, 4);
  if (stateSize > body.size() - 4) return fail("damaged records");
  r.startState = body.substr(4, stateSize);
  r.records = body.substr(4 + stateSize);

  // One pass over the records: whole, and as many answers and checksums as the header says.
  AnswerReader reader(r.records);
  Answer a;
  uint64_t checkpoints = 0;
  bool cutShort = false;
  while (reader.Next(a)) {
    if (a.kind == AnswerKind::Checkpoint) ++checkpoints;
    // Overwritten by each answer, so after the loop it tells whether the last one was the
    // cut-short mark.
    cutShort = a.kind == AnswerKind::CutShort;
    if (reader.Taken() > r.header.answers) return fail("damaged records: more answers than said");
  }
  // Next returns false both at the end and on damage, so this has to be asked before the counts
  // mean anything.
  if (reader.Damaged()) return fail("damaged records");
  if (reader.Taken() != r.header.answers || checkpoints != r.header.checkpoints) {
    return fail("damaged records: fewer answers than said");
  }
  if (cutShort != (r.header.ending == ReplayEnding::CutShort)) {
    return fail("damaged records: they end otherwise than the header says");
  }
  return r;
}

}  // namespace zorbik

/*
 * Keeps encoded games as files in one folder and ties them to rows of the score table through a
 * text index. GameEnded writes each finished game as the last one and holds the run's best in
 * memory; that one gets a file of its own only when TableSaving meets a row it belongs to.
 * TableSaving has to run before TableSaved, because saving_ carries the new entries from one to
 * the other. Lookups read the index from disk again each time, and the run's best can also be
 * shown from memory.
 */
#include "replay/shelf.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "pc/files.h"

namespace zorbik {

namespace {

namespace fs = std::filesystem;

constexpr const char* kIndexHead = "zorbik replays 1";
constexpr std::size_t kIndexLimit = 64 * 1024;
constexpr const char* kReplayExtension = ".zrp";

// A file's name from its contents: 64-bit FNV-1a and the length.
std::string NameFor(const std::string& bytes) {
  uint64_t h = 14695981039346656037ull;
  for (const char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  char name[48];
  // A game of 5000 bytes gets sixteen hex digits followed by "-5000.zrp". With a 64-bit length the
  // longest name is 16 + 1 + 20 + 4 = 41 characters, which fits the buffer.
  std::snprintf(name, sizeof name, "%016" PRIx64 "-%zu%s", h, bytes.size(), kReplayExtension);
  return name;
}

// The index holds the score's bit pattern, not a decimal text, so the value read back equals the
// row's exactly: 1.0 is written as 3ff0000000000000.
uint64_t ScoreBits(double score) {
  uint64_t bits;
  std::memcpy(&bits, &score, sizeof bits);
  return bits;
}

// A row without points counts as having no game: it is passed over when saving, offering and
// showing.
bool Kept(const TableRow& row) {
  return row.score > 0;
}

}  // namespace

std::optional<Recording> ReadReplayFile(const std::string& path, ReplayFault& fault) {
  std::string bytes;
  // One byte more than the largest replay, so that a longer file shows as one.
  if (!ReadFileStart(path, kReplayBodyLimit + kReplayHeaderLimit + 64, bytes)) {
    fault.reason = "cannot be read";
    return std::nullopt;
  }
  return DecodeReplay(bytes, fault);
}

ReplayShelf::ReplayShelf(fs::path folder) : folder_(std::move(folder)) {}

void ReplayShelf::GameEnded(const Recording& recording) {
  std::error_code ignored;
  fs::create_directories(folder_, ignored);
  const std::string bytes = EncodeReplay(recording);
  ReplaceFile((folder_ / kLastGameFile).string(), bytes);
  const double score = recording.header.summary.score;
  // Strictly greater, so of two games with equal scores the earlier one stays. The bytes are kept
  // beside the recording because TableSaving names the file from them and writes them out.
  if (score > 0 && (!runBest_ || score > runBest_->header.summary.score)) {
    runBest_ = recording;
    runBestBytes_ = bytes;
  }
}

bool ReplayShelf::IsRunBest(const TableRow& row) const {
  // The row a run enters holds the run's best score, and the level the run ended at.
  return runBest_ && row.name == runBest_->header.summary.name &&
         (row.score == runBest_->header.summary.score ||
          row.score == runBest_->header.summary.highScore);
}

std::vector<ReplayShelf::Entry> ReplayShelf::ReadIndex() const {
  std::vector<Entry> entries;
  std::string text;
  if (!ReadFileStart((folder_ / kReplayIndexFile).string(), kIndexLimit, text)) return entries;
  std::istringstream in(text);
  std::string line;
  // Any other heading reads as an empty index, just as a file that cannot be read does.
  if (!std::getline(in, line) || line != kIndexHead) return entries;
  while (std::getline(in, line)) {
    // file TAB level TAB score bits in hex TAB name
    Entry e;
    // A missing tab is passed along as npos, so the one test of c catches a line that lacks any of
    // the three. The name comes last and takes the rest of the line, so a tab inside it does no
    // harm.
    const std::size_t a = line.find('\t');
    const std::size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
    const std::size_t c = b == std::string::npos ? b : line.find('\t', b + 1);
    if (c == std::string::npos) continue;
    e.file = line.substr(0, a);
    // At least one character must stand before the extension, and the length test also keeps the
    // subtraction in compare from wrapping. A slash would let an entry lead out of the folder.
    if (e.file.find('/') != std::string::npos || e.file.size() < 5 ||
        e.file.compare(e.file.size() - 4, 4, kReplayExtension) != 0) {
      continue;
    }
    char* end = nullptr;
    const std::string levelText = line.substr(a + 1, b - a - 1);
    const long level = std::strtol(levelText.c_str(), &end, 10);
    // The whole field has to be a number that int16_t can hold, so the cast below loses nothing. A
    // level of "40000" or "12x" drops its line only, and reading goes on with the next.
    if (end == levelText.c_str() || *end != '\0' || level < INT16_MIN || level > INT16_MAX)
      continue;
    const std::string bitsText = line.substr(b + 1, c - b - 1);
    const unsigned long long bits = std::strtoull(bitsText.c_str(), &end, 16);
    if (end == bitsText.c_str() || *end != '\0') continue;
    std::memcpy(&e.row.score, &bits, sizeof bits);
    e.row.level = static_cast<int16_t>(level);
    e.row.name = line.substr(c + 1);
    std::error_code error;
    if (!fs::is_regular_file(folder_ / e.file, error)) continue;
    entries.push_back(std::move(e));
  }
  return entries;
}

bool ReplayShelf::WriteIndex(const std::vector<Entry>& entries) const {
  std::string text = std::string(kIndexHead) + "\n";
  for (const Entry& e : entries) {
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "\t%d\t%016" PRIx64 "\t", e.row.level,
                  ScoreBits(e.row.score));
    text += e.file + numbers + e.row.name + "\n";
  }
  // ReplaceFile's result tests true on failure, so this returns true when the index was written.
  return !ReplaceFile((folder_ / kReplayIndexFile).string(), text);
}

void ReplayShelf::TableSaving(const std::vector<TableRow>& rows) {
  saving_.clear();
  std::vector<Entry> old = ReadIndex();
  bool bestWritten = false;
  for (const TableRow& row : rows) {
    if (!Kept(row)) continue;
    const auto found =
        std::find_if(old.begin(), old.end(), [&](const Entry& e) { return e.row == row; });
    // A row that already has an entry keeps its file, even if the run's best would match it too.
    if (found != old.end()) {
      saving_.push_back(*found);
    } else if (IsRunBest(row)) {
      std::error_code ignored;
      fs::create_directories(folder_, ignored);
      const std::string name = NameFor(runBestBytes_);
      // Several rows can match the run's best: the file is written once and the later rows share
      // it. When the write fails, the row gets no entry and the next matching row tries again.
      if (bestWritten || !ReplaceFile((folder_ / name).string(), runBestBytes_)) {
        bestWritten = true;
        saving_.push_back({row, name});
      }
    }
  }
  // With no entries before and none now, no index is made.
  if (saving_.empty() && old.empty()) return;
  // Until the score file is written, the index names the old rows and the new alike.
  std::vector<Entry> both = old;
  for (const Entry& e : saving_) {
    if (std::none_of(both.begin(), both.end(),
                     [&](const Entry& o) { return o.row == e.row && o.file == e.file; })) {
      both.push_back(e);
    }
  }
  WriteIndex(both);
}

void ReplayShelf::TableSaved(const std::vector<TableRow>&) {
  std::error_code error;
  if (!fs::is_directory(folder_, error)) return;
  // The narrower index has to be on disk before any game is removed. If it cannot be written, the
  // index on disk may still name the old files, so they all stay.
  if (!WriteIndex(saving_)) return;
  // The games no row names any more go.
  for (const auto& item : fs::directory_iterator(folder_, error)) {
    const std::string name = item.path().filename().string();
    // The last game shares the extension but has no entry in saving_, so it is spared by name. The
    // index has no extension and is passed over.
    if (name == kLastGameFile || item.path().extension() != kReplayExtension) continue;
    if (std::none_of(saving_.begin(), saving_.end(),
                     [&](const Entry& e) { return e.file == name; })) {
      fs::remove(item.path(), error);
    }
  }
}

std::optional<std::string> ReplayShelf::FileFor(const TableRow& row) const {
  for (const Entry& e : ReadIndex()) {
    if (e.row == row) return (folder_ / e.file).string();
  }
  return std::nullopt;
}

// A row is offered only with a game that plays: a file of an older format, or one damaged on
// the disk, would otherwise take the number and go back without a word.
bool ReplayShelf::RowHasReplay(const TableRow& row) {
  if (!Kept(row)) return false;
  // The run's best is held in memory, so the row can be offered whatever the disk holds:
  // ShowRowReplay falls back on that copy.
  if (IsRunBest(row)) return true;
  const auto path = FileFor(row);
  ReplayFault fault;
  return path && ReadReplayFile(*path, fault).has_value();
}

bool ReplayShelf::ShowRowReplay(const TableRow& row) {
  if (!show_ || !Kept(row)) return false;
  // The file comes first; a row without one, or with one that does not decode, goes on to the
  // run's best. Once a file has decoded, the answer of show_ is final, even when it is false.
  if (const auto path = FileFor(row)) {
    ReplayFault fault;
    if (const auto recording = ReadReplayFile(*path, fault)) return show_(*recording);
  }
  if (IsRunBest(row)) return show_(*runBest_);
  return false;
}

}  // namespace zorbik

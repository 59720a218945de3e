#include "scores/scores.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "pc/console.h"
#include "pc/files.h"

namespace zorbik {

namespace {

constexpr std::size_t kNameLimit = 255;
// The most of the file a load looks at: 21 lines of up to 4 KiB each, 84 KiB in all, taken from
// the start of the file whatever its lines are. A longer file, or a link to an endless device,
// reads as if it ended there.
constexpr std::size_t kLineLimit = 4096;
constexpr std::size_t kReadLimit = 21 * kLineLimit;

bool IsLineEnd(char c) {
  return c == '\r' || c == '\n';
}
bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// A real number from first to last, as from_chars reads one. Libraries without from_chars for
// floating point (emscripten's libc++ 13) get strtod, which reads the same numbers in the C locale
// the game runs in; callers have checked the notation already.
std::from_chars_result ReadReal(const char* first, const char* last, double& value) {
#if defined(__cpp_lib_to_chars)
  return std::from_chars(first, last, value);
#else
  const std::string text(first, last);
  char* end = nullptr;
  errno = 0;
  const double read = std::strtod(text.c_str(), &end);
  if (end == text.c_str()) return {first, std::errc::invalid_argument};
  const char* stop = first + (end - text.c_str());
  if (errno == ERANGE) return {stop, std::errc::result_out_of_range};
  value = read;
  return {stop, std::errc()};
#endif
}

// Decimal or exponent notation: [+-] digits [. digits] [E [+-] digits], with at least one digit
// before the exponent.
bool IsRealNotation(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t expDigits = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  return i == s.size();
}

// Reads the score file's fields in order. Once a field fails to read, it and every later field
// give an empty name or 0, as a failed text read would leave them.
class ScoreReader {
 public:
  ScoreReader(std::string text, bool opened) : text_(std::move(text)), failed_(!opened) {}

  // A name line up to its end; the line end is consumed.
  std::string Name() {
    if (failed_) return {};
    const std::size_t start = pos_;
    while (pos_ < text_.size() && !IsLineEnd(text_[pos_])) ++pos_;
    std::string name = text_.substr(start, std::min(pos_ - start, kNameLimit));
    SkipLine();
    return name;
  }

  double Score() {
    const std::string_view token = Token();
    double value = 0;
    if (!token.empty()) {
      const std::string_view digits = token[0] == '+' ? token.substr(1) : token;
      const auto [end, error] = ReadReal(digits.data(), digits.data() + digits.size(), value);
      if (!IsRealNotation(token) || error != std::errc() || end != digits.data() + digits.size()) {
        Fail();
        value = 0;
      }
    }
    SkipLine();
    return failed_ ? 0 : value;
  }

  int16_t Level() {
    const std::string_view token = Token();
    int16_t value = 0;
    if (!token.empty()) {
      std::string_view digits = token[0] == '+' ? token.substr(1) : token;
      // from_chars takes a minus but no plus, and so neither "+-1" nor "--1" slips through.
      const bool signedTwice = !digits.empty() && token[0] == '+' && digits[0] == '-';
      const auto [end, error] =
          std::from_chars(digits.data(), digits.data() + digits.size(), value);
      if (signedTwice || error != std::errc() || end != digits.data() + digits.size()) {
        Fail();
        value = 0;
      }
    }
    SkipLine();
    return failed_ ? int16_t{0} : value;
  }

 private:
  // Skips blanks and line ends, then takes the characters up to the next blank or line end.
  // Empty at the end of the file, which reads as 0.
  std::string_view Token() {
    if (failed_) return {};
    while (pos_ < text_.size() && (IsBlank(text_[pos_]) || IsLineEnd(text_[pos_]))) ++pos_;
    const std::size_t start = pos_;
    while (pos_ < text_.size() && !IsBlank(text_[pos_]) && !IsLineEnd(text_[pos_])) ++pos_;
    return std::string_view(text_).substr(start, pos_ - start);
  }

  // Past the next line end: CR LF, a lone LF or a lone CR.
  void SkipLine() {
    while (pos_ < text_.size() && !IsLineEnd(text_[pos_])) ++pos_;
    if (pos_ < text_.size() && text_[pos_++] == '\r' && pos_ < text_.size() &&
        text_[pos_] == '\n') {
      ++pos_;
    }
  }

  void Fail() { failed_ = true; }

  std::string text_;
  std::size_t pos_ = 0;
  bool failed_;
};

void SetResetRows(Game& g) {
  for (HighScoreEntry& row : g.HighScoreTable) row = {"NoName", 0, 0};
}

}  // namespace

std::string ScoreFileForm(double score) {
  const double value = score == 0 ? 0.0 : score;  // never "-0"
  char text[40];
  std::snprintf(text, sizeof text, "% .10E", value);  // a blank where a minus would go
  double back = 0;
  const bool overflows =
      ReadReal(text + 1, text + std::strlen(text), back).ec == std::errc::result_out_of_range;
  if (!overflows || !std::isfinite(value)) return text;
  // Rounded up, the largest scores pass the largest number there is and would not read back:
  // those are cut to eleven digits instead. " 1.7976931348623157E+308": 13 characters, then E.
  std::snprintf(text, sizeof text, "% .16E", value);
  const std::string wide = text;
  return wide.substr(0, 13) + wide.substr(wide.find('E'));
}

namespace {

// The table from the file as it is now; false when it could not be opened.
bool ReadTable(Game& g) {
  std::string text;
  const bool opened = ReadFileStart(kScoreFile, kReadLimit, text);
  ScoreReader reader(std::move(text), opened);
  for (HighScoreEntry& row : g.HighScoreTable) {
    row.Name = reader.Name();
    row.Score = reader.Score();
    row.Level = reader.Level();
  }
  return opened;
}

std::string FileText(const Game& g) {
  std::string text;
  for (const HighScoreEntry& row : g.HighScoreTable) {
    text += row.Name + "\r\n";
    text += ScoreFileForm(row.Score) + "\r\n";
    text += std::to_string(row.Level) + "\r\n";
  }
  return text;
}

}  // namespace

void LoadScores(Game& g) {
  // A save that was killed may have left its temporary file; one found while nobody saves is
  // surely stale. Busy now: the game that saves clears it away itself.
  {
    FolderLock lock;
    if (!lock.Take(kScoreFile, 0)) RemoveStaleTemporaryFiles(kScoreFile);
  }
  if (Console::ProbeFile(kScoreFile) != 0) {
    SetResetRows(g);
    FolderLock lock;
    // Another game may have made the file meanwhile: it is made only if it is still missing.
    if (!lock.Take(kScoreFile, kLockWaitMs) && Console::ProbeFile(kScoreFile) != 0) {
      ReplaceFile(kScoreFile, FileText(g));
    }
    // Where no file could be made, the rows just reset stay as they are.
    if (Console::ProbeFile(kScoreFile) != 0) return;
  }
  ReadTable(g);
}

SaveResult UpdateScoreFile(Game& g, const std::function<void(Game&)>& change,
                           const AlsoUnderLock& also) {
  SaveResult result;
  FolderLock lock;
  WriteFailure failure = lock.Take(kScoreFile, kLockWaitMs);
  if (!failure) {
    struct stat info {};
    const bool present = stat(kScoreFile, &info) == 0;
    if (present && S_ISDIR(info.st_mode)) {
      failure = {WriteFailure::Kind::kFolder};
    } else if (present && !ReadTable(g)) {
      // What cannot be read is not written over with a table that never saw it.
      failure = {WriteFailure::Kind::kUnreadable};
    } else {
      if (!present) SetResetRows(g);
      if (change) change(g);
      // The rows' games go to disk with the rows: before the file, and tidied after it.
      const std::vector<TableRow> rows = TableRows(g);
      g.machine.TableSaving(rows);
      // The file is always the old table or the new one, never a part of either, except where
      // a read-only directory leaves no way but to write it in place (see ReplaceFile).
      failure = ReplaceFile(kScoreFile, FileText(g));
      if (!failure) g.machine.TableSaved(rows);
    }
  }
  if (failure && change) {
    change(g);  // the table in memory shows what the player did, saved or not
  }
  if (failure) {
    result = {false, FailureReason(failure, kScoreFile)};
  } else if (also) {
    result = also();
  }
  lock.Release();
  g.SaveFailure = result.saved ? std::string() : result.reason;
  if (!result.saved) {
    std::fprintf(stderr, "zorbik: %s %s\n", kSaveFailedText, result.reason.c_str());
    std::fflush(stderr);
  }
  return result;
}

std::vector<TableRow> TableRows(const Game& g) {
  std::vector<TableRow> rows;
  for (const HighScoreEntry& row : g.HighScoreTable) {
    rows.push_back({row.Name, row.Score, row.Level});
  }
  return rows;
}

SaveResult SaveScores(Game& g) {
  const auto table = g.HighScoreTable;
  return UpdateScoreFile(g, [&table](Game& game) { game.HighScoreTable = table; });
}

void InsertHighScore(Game& g) {
  auto& table = g.HighScoreTable;
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (g.HighScore > table[i].Score) {
      for (std::size_t j = table.size() - 1; j > i; --j) table[j] = table[j - 1];
      table[i] = {g.PlayerName, g.HighScore, ResultLevel(g)};
      return;
    }
  }
}

int16_t ResultLevel(const Game& g) {
  // The game now played made HighScore when it raised it past what the run had before it.
  return g.HighScore > g.GameStartHighScore ? g.Level : g.BestGameLevel;
}

SaveResult ResetHighScores(Game& g) {
  return UpdateScoreFile(g, SetResetRows);
}

}  // namespace zorbik

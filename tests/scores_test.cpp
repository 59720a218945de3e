// The high-score table and its file: what is written, what is read back from hand-edited and
// broken files, the insertion rules and a save that cannot be made.
#include "scores/scores.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "headless/headless_machine.h"
#include "temp_cwd.h"

namespace zorbik {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps each \r\n as two characters, so tests compare the exact bytes on disk. A file
// that cannot be opened gives an empty string, not an error.
std::string ReadWhole(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Replaces what the file held. The stream is a temporary that closes at the end of the statement,
// so the bytes are on disk before a load that follows.
void WriteWhole(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Names of the files in the current directory.
std::vector<std::string> DirectoryListing() {
  std::vector<std::string> names;
  // The iterator gives names in no set order. The tests compare against a list of one name, so the
  // order cannot matter there.
  for (const auto& entry : fs::directory_iterator(".")) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

std::string NoNameFile() {
  std::string text;
  // The score takes 17 characters. Its leading blank is the place of the sign.
  for (int i = 0; i < 7; ++i) text += "NoName\r\n 0.0000000000E+00\r\n0\r\n";
  return text;
}

class ScoreFileTest : public testing::Test {
 protected:
  // The attach waits for the body because it needs both surface and console, while console is
  // itself built from machine. Members are built in declaration order, so moving them can break
  // this.
  ScoreFileTest() {
    machine.Attach(surface, console);
    console.SetTextMode();
  }

  // Fills rows from the top and leaves the remaining ones as they were, so a second call in one
  // test keeps old rows below its own. More than seven rows makes at() throw.
  void SetTable(std::initializer_list<HighScoreEntry> rows) {
    std::size_t i = 0;
    for (const HighScoreEntry& row : rows) game.HighScoreTable.at(i++) = row;
  }

  TempCwd cwd;
  HeadlessMachine machine;
  Console console{machine};
  Surface surface{[this] { console.SetTextMode(); }};
  Game game{surface, console, machine};
};

TEST_F(ScoreFileTest, MissingFileIsCreatedWithNoNameRowsAndReadBack) {
  // Stale rows differ from what a load must give, so a load that left memory alone would be
  // noticed.
  SetTable({{"stale", 5, 5}, {"stale", 4, 4}});
  ASSERT_FALSE(fs::exists(kScoreFile));
  LoadScores(game);
  EXPECT_EQ(ReadWhole(kScoreFile), NoNameFile());
  for (const HighScoreEntry& row : game.HighScoreTable) {
    EXPECT_EQ(row.Name, "NoName");
    EXPECT_EQ(row.Score, 0);
    EXPECT_EQ(row.Level, 0);
  }
  EXPECT_EQ(DirectoryListing(), std::vector<std::string>{kScoreFile});
}

TEST_F(ScoreFileTest, SavedFileHoldsNameExponentFormAndLevelOnEachRow) {
  // The third row has an empty name and a negative level, so its name line is bare and its level
  // carries a minus. Rows 4 to 7 are not set here and are saved as blank entries.
  SetTable({{"Ann Lee", 1230, 4}, {"BOB", 123456, 12}, {"", 0, -2}});
  SaveScores(game);
  std::string expected =
      "Ann Lee\r\n 1.2300000000E+03\r\n4\r\n"
      "BOB\r\n 1.2345600000E+05\r\n12\r\n"
      "\r\n 0.0000000000E+00\r\n-2\r\n";
  for (int i = 3; i < 7; ++i) expected += "\r\n 0.0000000000E+00\r\n0\r\n";
  EXPECT_EQ(ReadWhole(kScoreFile), expected);
}

TEST(ScoreFileForm, IsSeventeenCharactersRoundedToElevenDigits) {
  // The width is sign 1, digit 1, point 1, ten decimals and four for the exponent: 17. Minus zero
  // must print like zero, with a blank for the sign. The last two cases have twelve digits and
  // lose one: ...9012 rounds down to ...901, ...9016 rounds up to ...902.
  const struct {
    double score;
    const char* text;
  } cases[] = {
      {0, " 0.0000000000E+00"},
      {-0.0, " 0.0000000000E+00"},
      {1230, " 1.2300000000E+03"},
      {7, " 7.0000000000E+00"},
      {-5, "-5.0000000000E+00"},
      {0.25, " 2.5000000000E-01"},
      {123456789012, " 1.2345678901E+11"},
      {123456789016, " 1.2345678902E+11"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ScoreFileForm(c.score), c.text) << c.score;
    EXPECT_EQ(ScoreFileForm(c.score).size(), 17u) << c.score;
  }
}

// What a load makes of a file written by hand or cut short.
struct ReadCase {
  const char* what;
  std::string file;
  std::vector<HighScoreEntry> rows;  // the first rows; the rest must read as "", 0, 0
};

std::string Row(const std::string& name, const std::string& score, const std::string& level) {
  return name + "\r\n" + score + "\r\n" + level + "\r\n";
}

// A good first row put before a bad one, to show that what was read ahead of the fault stays.
const std::string kRow1 = Row("ANN", " 1.2300000000E+03", "4");

std::vector<ReadCase> ReadCases() {
  // Fields are read in the order name, score, level, and the first bad number ends the reading.
  // With "ABC" as the score, BOB keeps his name but gets 0 and 0, and the good CAT row below is
  // not taken. With "5x" as the level, the 100 read before it stays. A blank after the digits is
  // different: "6 levels" gives 6. The level limit is that of a signed 16-bit number, 32767, so
  // 40000 counts as no number.
  return {
      {"plain digits are a score", Row("ANN", "3000", "2"), {{"ANN", 3000, 2}}},
      {"any real notation",
       Row("A", "1.5e2", "1") + Row("B", "-2.5", "-3") + Row("C", ".5E1", "+7"),
       {{"A", 150, 1}, {"B", -2.5, -3}, {"C", 5, 7}}},
      {"a number stops at a blank and the rest of its line is skipped",
       Row("ANN", "  42 points", "6 levels") + Row("BOB", "7", "1"),
       {{"ANN", 42, 6}, {"BOB", 7, 1}}},
      {"a score that is no number empties it and every later field",
       kRow1 + Row("BOB", "ABC", "5") + Row("CAT", "9", "9"),
       {{"ANN", 1230, 4}, {"BOB", 0, 0}, {"", 0, 0}}},
      {"a level that is no number empties it and every later field",
       kRow1 + Row("BOB", "100", "5x") + Row("CAT", "9", "9"),
       {{"ANN", 1230, 4}, {"BOB", 100, 0}, {"", 0, 0}}},
      {"a level beyond 16 bits is no number",
       kRow1 + Row("BOB", "100", "40000") + kRow1,
       {{"ANN", 1230, 4}, {"BOB", 100, 0}, {"", 0, 0}}},
      {"a file of fewer lines gives empty names and zeros",
       kRow1 + "BOB\r\n 5.0E+01\r\n",
       {{"ANN", 1230, 4}, {"BOB", 50, 0}}},
      {"a last line without its line end still reads",
       kRow1 + "BOB\r\n50\r\n3",
       {{"ANN", 1230, 4}, {"BOB", 50, 3}}},
      {"bare line feeds read as line ends",
       "ANN\n 1.2300000000E+03\n4\nBOB\n7\n1\n",
       {{"ANN", 1230, 4}, {"BOB", 7, 1}}},
      {"a name keeps its blanks", Row("  Ann  Lee ", "1", "1"), {{"  Ann  Lee ", 1, 1}}},
      {"a name keeps its first 255 characters",
       Row(std::string(300, 'x'), "11", "3") + Row("BOB", "7", "1"),
       {{std::string(255, 'x'), 11, 3}, {"BOB", 7, 1}}},
      {"an empty file", "", {}},
  };
}

TEST_F(ScoreFileTest, ReadsHandEditedAndBrokenFiles) {
  for (const ReadCase& c : ReadCases()) {
    SCOPED_TRACE(c.what);
    WriteWhole(kScoreFile, c.file);
    // Every field gets a value no case expects, so one the load fails to set shows up. An empty
    // file must clear the rows to blank, not to NoName as a missing file does.
    for (HighScoreEntry& row : game.HighScoreTable) row = {"stale", 99, 99};
    LoadScores(game);
    for (std::size_t i = 0; i < game.HighScoreTable.size(); ++i) {
      const HighScoreEntry expected = i < c.rows.size() ? c.rows[i] : HighScoreEntry{};
      const HighScoreEntry& row = game.HighScoreTable[i];
      EXPECT_EQ(row.Name, expected.Name) << "row " << i + 1;
      EXPECT_EQ(row.Score, expected.Score) << "row " << i + 1;
      EXPECT_EQ(row.Level, expected.Level) << "row " << i + 1;
    }
    EXPECT_EQ(ReadWhole(kScoreFile), c.file) << "a file that exists is only read";
  }
}

TEST_F(ScoreFileTest, SavedTableLoadsBackTheSame) {
  // The rows are out of score order on purpose: a load keeps the order of the file and does not
  // sort. The scores have few enough digits to survive the eleven-digit form exactly, and the last
  // name is at the 255-character limit.
  SetTable({{"Zed", 987654, 40},
            {"Ann Lee", 1230, 4},
            {"x", 1, 1},
            {"NoName", 0, 0},
            {"", 0, 0},
            {"neg", -12, -1},
            {std::string(255, 'n'), 55, 2}});
  const auto saved = game.HighScoreTable;
  SaveScores(game);
  for (HighScoreEntry& row : game.HighScoreTable) row = {};
  LoadScores(game);
  for (std::size_t i = 0; i < saved.size(); ++i) {
    EXPECT_EQ(game.HighScoreTable[i].Name, saved[i].Name) << "row " << i + 1;
    EXPECT_EQ(game.HighScoreTable[i].Score, saved[i].Score) << "row " << i + 1;
    EXPECT_EQ(game.HighScoreTable[i].Level, saved[i].Level) << "row " << i + 1;
  }
}

TEST_F(ScoreFileTest, ResetSetsNoNameRowsAndSaves) {
  // A different table is saved first, so the final comparison proves that the reset itself rewrote
  // the file.
  SetTable({{"Zed", 987654, 40}, {"Ann", 1230, 4}});
  SaveScores(game);
  ResetHighScores(game);
  for (const HighScoreEntry& row : game.HighScoreTable) {
    EXPECT_EQ(row.Name, "NoName");
    EXPECT_EQ(row.Score, 0);
    EXPECT_EQ(row.Level, 0);
  }
  EXPECT_EQ(ReadWhole(kScoreFile), NoNameFile());
}

// The insertion: (PlayerName, HighScore, Level) offered to a table of 900, 800, ..., 300.
struct InsertCase {
  const char* what;
  double highScore;
  std::vector<double> scores;  // the seven scores afterwards
  int newRow;                  // 1-7, or 0 when the table is unchanged
};

TEST_F(ScoreFileTest, InsertPlacesTheResultBelowEqualScoresAndDropsRowSeven) {
  const InsertCase cases[] = {
      {"greater than row 1", 1000, {1000, 900, 800, 700, 600, 500, 400}, 1},
      {"equal to row 2 goes below it", 800, {900, 800, 800, 700, 600, 500, 400}, 3},
      {"between rows", 650, {900, 800, 700, 650, 600, 500, 400}, 4},
      {"just above row 7", 301, {900, 800, 700, 600, 500, 400, 301}, 7},
      {"equal to row 7", 300, {900, 800, 700, 600, 500, 400, 300}, 0},
      {"smaller than row 7", 250, {900, 800, 700, 600, 500, 400, 300}, 0},
  };
  for (const InsertCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The table is rebuilt for each case because the insertion before it may have moved rows.
    // Names run row1 to row7 and levels 20 down to 14, so each row can be traced to where it came
    // from.
    for (int i = 0; i < 7; ++i) {
      game.HighScoreTable[static_cast<std::size_t>(i)] = {"row" + std::to_string(i + 1),
                                                          900.0 - 100 * i, int16_t(20 - i)};
    }
    game.PlayerName = "NEW";
    game.HighScore = c.highScore;
    game.Level = 33;
    InsertHighScore(game);
    // Becomes 1 once the new row is passed, since rows below it came from one place higher. For
    // 800 the new row is 3, so row 4 must hold "row3" with level 20 - (3 - 1) = 18. When newRow is
    // 0 it stays 0 and the old table is expected.
    int shifted = 0;
    for (int i = 0; i < 7; ++i) {
      const HighScoreEntry& row = game.HighScoreTable[static_cast<std::size_t>(i)];
      EXPECT_EQ(row.Score, c.scores[static_cast<std::size_t>(i)]) << "row " << i + 1;
      if (i + 1 == c.newRow) {
        EXPECT_EQ(row.Name, "NEW");
        EXPECT_EQ(row.Level, 33);
        shifted = 1;
      } else {
        EXPECT_EQ(row.Name, "row" + std::to_string(i + 1 - shifted)) << "row " << i + 1;
        EXPECT_EQ(row.Level, 20 - (i - shifted)) << "row " << i + 1;
      }
    }
  }
  EXPECT_FALSE(fs::exists(kScoreFile)) << "inserting changes memory only";
}

TEST_F(ScoreFileTest, ZeroNeverEntersATableOfZeros) {
  // With no file present, the load fills the table with NoName rows of score 0. A score of 0 only
  // equals them and is refused, while 1 beats them all and lands in row 1.
  LoadScores(game);
  game.PlayerName = "NEW";
  game.HighScore = 0;
  InsertHighScore(game);
  for (const HighScoreEntry& row : game.HighScoreTable) EXPECT_EQ(row.Name, "NoName");
  game.HighScore = 1;
  InsertHighScore(game);
  EXPECT_EQ(game.HighScoreTable[0].Name, "NEW");
  EXPECT_EQ(game.HighScoreTable[1].Name, "NoName");
}

// A save that fails part-way leaves the old file whole and says why. Running as root, file
// permissions would not stop the write, so the failure is made by a file-size limit the new
// file runs into.
TEST_F(ScoreFileTest, SaveCutShortLeavesTheOldFileWholeAndSaysWhy) {
  SetTable({{"Ann", 1230, 4}});
  SaveScores(game);
  const std::string before = ReadWhole(kScoreFile);
  // Ann's row is 5 + 19 + 3 = 27 bytes, a blank row 2 + 19 + 3 = 24.
  ASSERT_EQ(before.size(), 27u + 6 * 24u);

  SetTable({{"Bob", 5, 1}, {std::string(200, 'b'), 6, 2}});
  const auto inMemory = game.HighScoreTable;
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // Only the soft limit is lowered. The hard limit stays, so the old value can be put back without
  // special rights.
  rlimit small = old;
  small.rlim_cur = 100;  // less than the new table needs
  // By default this signal ends the process when a write passes the limit. Ignored, it lets the
  // write fail with an error that the save can report.
  auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  // GoogleTest captures output into files, which the limit also covers. The expected message is 72
  // characters and fits under 100, so keep that in mind when changing either.
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const SaveResult saved = SaveScores(game);
  // The limit holds for the whole process, so it is lifted before the checks and later tests write
  // anything. The signal handler comes back after it, so no write meets the limit with the default
  // action in place.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previousHandler);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "zorbik: The high scores could not be saved: the file would be too large\n");
  EXPECT_FALSE(saved.saved);
  EXPECT_EQ(saved.reason, "the file would be too large");
  EXPECT_EQ(game.SaveFailure, saved.reason);

  EXPECT_EQ(ReadWhole(kScoreFile), before);
  EXPECT_EQ(DirectoryListing(), std::vector<std::string>{kScoreFile}) << "no file left behind";
  // A failed save does not roll back the table: the new scores stay in memory while the file keeps
  // the old ones.
  for (std::size_t i = 0; i < inMemory.size(); ++i) {
    EXPECT_EQ(game.HighScoreTable[i].Name, inMemory[i].Name) << "row " << i + 1;
    EXPECT_EQ(game.HighScoreTable[i].Score, inMemory[i].Score) << "row " << i + 1;
  }
}

TEST_F(ScoreFileTest, SaveOverADirectoryFailsAndSaysSo) {
  fs::create_directory(kScoreFile);
  // A file inside the folder shows that the failed save neither replaces the folder nor touches
  // its contents.
  fs::path inside = fs::path(kScoreFile) / "keep";
  WriteWhole(inside.string(), "kept");
  SetTable({{"Ann", 1230, 4}});
  testing::internal::CaptureStderr();
  const SaveResult saved = SaveScores(game);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "zorbik: The high scores could not be saved: zorbik.scr is a folder\n");
  EXPECT_FALSE(saved.saved);
  EXPECT_TRUE(fs::is_directory(kScoreFile));
  EXPECT_EQ(ReadWhole(inside.string()), "kept");
  EXPECT_EQ(DirectoryListing(), std::vector<std::string>{kScoreFile}) << "no file left behind";
  LoadScores(game);  // the "file" is there but reads as nothing
  for (const HighScoreEntry& row : game.HighScoreTable) {
    EXPECT_EQ(row.Name, "");
    EXPECT_EQ(row.Score, 0);
  }
}

TEST_F(ScoreFileTest, WithoutAWritableDirectoryTheTableKeepsItsNoNameRows) {
  // The current directory is gone: the file can be neither created nor read, even by root.
  const fs::path gone = fs::current_path() / "gone";
  fs::create_directory(gone);
  fs::current_path(gone);
  fs::remove(gone);
  // Ann's row must give way to NoName rows even though the file that would hold them cannot be
  // created.
  SetTable({{"Ann", 1230, 4}});
  LoadScores(game);
  for (const HighScoreEntry& row : game.HighScoreTable) {
    EXPECT_EQ(row.Name, "NoName");
    EXPECT_EQ(row.Score, 0);
    EXPECT_EQ(row.Level, 0);
  }
}

}  // namespace
}  // namespace zorbik

// The title and score screens: their pictures cell by cell, the scroll-in with its tone, the
// score listing and its reset, the clock and date texts, and the picture generator's checks.
#include "screens/text_screens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "headless/headless_machine.h"
#include "scores/scores.h"
#include "screens/art.h"
#include "temp_cwd.h"

namespace zorbik {
namespace {

namespace fs = std::filesystem;

// Compares the title and score pictures with their expected cells, plays the screens on a headless
// machine with scripted keys, time and date, and runs the artgen program on good and broken
// picture files. The picture tests enter the cells they have checked in a Claimed set;
// ExpectBackground then wants plain shade in all the others, so it has to come last. The screen
// tests share one fixture, whose game, console and surface work on the same HeadlessMachine: input
// is queued first, the screen is run, and then the cells, tones and waiting keys are read back.
// Its temporary directory keeps score and picture files apart from test to test.
constexpr uint8_t kShade = 176;

struct Cell {
  uint8_t ch, attr;
};

Cell ImageCell(const TextImage& image, int column, int row) {
  // Six header bytes come before the cells, two bytes to a cell: column 1, row 1 is at 6, column 2
  // at 8, and with 80 columns row 2 starts at 166.
  const std::size_t i = 6 + 2 * static_cast<std::size_t>((row - 1) * kColumns + column - 1);
  return {image[i], image[i + 1]};
}

// Cells of a picture that a check has accounted for.
using Claimed = std::set<std::pair<int, int>>;

// Compares the text cell by cell along one row, going right from column. With claimed null it only
// compares; otherwise it also enters the cells, so that later checks pass over them.
void ExpectText(const TextImage& image, int column, int row, const std::string& text, uint8_t attr,
                Claimed* claimed = nullptr) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int c = column + static_cast<int>(i);
    const Cell cell = ImageCell(image, c, row);
    // Where char is signed, '\xFF' is -1; the cast makes it 255 as in the image.
    EXPECT_EQ(cell.ch, static_cast<uint8_t>(text[i])) << "column " << c << " row " << row;
    EXPECT_EQ(cell.attr, attr) << "column " << c << " row " << row;
    if (claimed != nullptr) claimed->insert({c, row});
  }
}

void ExpectHeader(const TextImage& image) {
  // Read low byte first, the pairs are 80, 25 and 4000, and 80 * 25 * 2 is 4000.
  const uint8_t header[] = {80, 0, 25, 0, 0xA0, 0x0F};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(image[static_cast<std::size_t>(i)], header[i]) << i;
}

// A block-letter banner: inside the box every cell is a letter cell (one of the given line
// characters or the fill, in the letters' attribute), a shadow cell or background; each letter
// cell casts a shadow or meets another letter cell below and to its right. When exclusive, the
// letters' attribute appears nowhere else.
void ExpectBanner(const TextImage& image, int left, int top, int right, int bottom,
                  uint8_t letterAttr, const std::set<uint8_t>& letterChars, bool exclusive,
                  Claimed& claimed) {
  std::set<uint8_t> used;
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const Cell cell = ImageCell(image, column, row);
      const bool inside = column >= left && column <= right && row >= top && row <= bottom;
      if (!inside) {
        // A picture that uses the letters' attribute elsewhere, as the score screen does in its
        // panel, must pass false.
        if (exclusive) {
          EXPECT_NE(cell.attr, letterAttr) << "column " << column << " row " << row;
        }
        continue;
      }
      // Shadow and background cells in the box are claimed too, since ExpectBackground would
      // reject the shadows' attribute 1.
      claimed.insert({column, row});
      if (cell.attr == letterAttr) {
        EXPECT_TRUE(letterChars.count(cell.ch)) << "column " << column << " row " << row;
        used.insert(cell.ch);
        // The shadow lies one column right and one row down, so a letter cell at 10,3 needs a
        // shadow or another letter cell at 11,4.
        const Cell below = ImageCell(image, column + 1, row + 1);
        EXPECT_TRUE(below.attr == letterAttr || (below.ch == kShade && below.attr == 1))
            << "no shadow below and right of column " << column << " row " << row;
      } else {
        EXPECT_EQ(cell.ch, kShade) << "column " << column << " row " << row;
        EXPECT_TRUE(cell.attr == 9 || cell.attr == 1) << "column " << column << " row " << row;
      }
    }
  }
  // The loop has shown that no other characters occur; equality shows as well that none of the
  // expected ones is absent.
  EXPECT_EQ(used, letterChars) << "every line character and the fill are used";
}

// Every cell not accounted for is the shaded background or a shadow.
void ExpectBackground(const TextImage& image, const Claimed& claimed) {
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      if (claimed.count({column, row})) continue;
      const Cell cell = ImageCell(image, column, row);
      EXPECT_EQ(cell.ch, kShade) << "column " << column << " row " << row;
      EXPECT_EQ(cell.attr, 9) << "column " << column << " row " << row;
    }
  }
}

// All four edges are inclusive. A shadow has the same character as the background and differs only
// in its attribute, 1 instead of 9.
void ExpectShadow(const TextImage& image, int left, int top, int right, int bottom,
                  Claimed& claimed) {
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      const Cell cell = ImageCell(image, column, row);
      EXPECT_EQ(cell.ch, kShade) << "column " << column << " row " << row;
      EXPECT_EQ(cell.attr, 1) << "column " << column << " row " << row;
      claimed.insert({column, row});
    }
  }
}

struct MenuLine {
  int row, column;
  std::string text;
  uint8_t attr;
};

TEST(TitleImage, HasEveryCellOfTheTitleScreen) {
  const TextImage& image = TitleImage;
  ExpectHeader(image);
  Claimed claimed;

  // The panel and its menu.
  const MenuLine menu[] = {
      {14, 30, "G A M E  O P T I O N S", 66},
      {16, 17, "R", 202},
      {16, 21,
       "F O R  D\xFF"
       "E\xFF"
       "M\xFF"
       "O\xFF  /  I N S T R U C T I O N S",
       74},
      {18, 17, "S", 193},
      {18, 24, "T O  D I S P L A Y  H I G H  S C O R E S", 65},
      {20, 17, "E S C", 192},
      {20, 34, "T O  L E A V E  T H E  G A M E", 64},
      {22, 17, "S P A C E B A R", 194},
      {22, 41, "T O  S T A R T  G A M E", 66},
  };
  // The menu text is claimed first, so the panel loop below can expect blanks in what remains. The
  // strings with \xFF are split because an E straight after it would be read as one more hex
  // digit.
  for (const MenuLine& line : menu) {
    ExpectText(image, line.column, line.row, line.text, line.attr, &claimed);
  }
  for (int row = 14; row <= 23; ++row) {
    for (int column = 8; column <= 72; ++column) {
      if (claimed.count({column, row})) continue;
      const Cell cell = ImageCell(image, column, row);
      EXPECT_EQ(cell.ch, ' ') << "column " << column << " row " << row;
      EXPECT_EQ(cell.attr, 73) << "column " << column << " row " << row;
      claimed.insert({column, row});
    }
  }
  // The shadow starts one row below the panel's top and runs on into row 25.
  ExpectShadow(image, 73, 15, 74, 25, claimed);

  // Row 25: the digits and the credit line between them.
  ExpectText(image, 8, 25, "8", 31, &claimed);
  ExpectText(image, 72, 25, "2", 31, &claimed);
  // The credit line's wording is not compared, only its attribute and that more than ten of its
  // cells are not blank. With the two digits and the shadow, columns 8 to 74 of row 25 are then
  // claimed.
  int creditLetters = 0;
  for (int column = 9; column <= 71; ++column) {
    EXPECT_EQ(ImageCell(image, column, 25).attr, 15) << "column " << column;
    creditLetters += ImageCell(image, column, 25).ch != ' ';
    claimed.insert({column, 25});
  }
  EXPECT_GT(creditLetters, 10);

  // Row 1: a shade in black before each of two white words.
  std::string credit;
  // The cells become a string with '|' for each black shade, so that the layout can be checked
  // without spelling out the words.
  for (int column = 34; column <= 47; ++column) {
    const Cell cell = ImageCell(image, column, 1);
    if (cell.attr == 0) {
      EXPECT_EQ(cell.ch, kShade) << "column " << column;
      credit += '|';
    } else {
      EXPECT_EQ(cell.attr, 15) << "column " << column;
      EXPECT_NE(cell.ch, ' ') << "column " << column;
      EXPECT_NE(cell.ch, kShade) << "column " << column;
      credit += static_cast<char>(cell.ch);
    }
    claimed.insert({column, 1});
  }
  // The string must have the form |word|word: a bar at the start, one more bar with at least one
  // letter on either side of it, and no third.
  ASSERT_EQ(credit[0], '|');
  const std::size_t second = credit.find('|', 1);
  ASSERT_NE(second, std::string::npos);
  EXPECT_GT(second, 1u);
  EXPECT_LT(second, credit.size() - 1);
  EXPECT_EQ(credit.find('|', second + 1), std::string::npos) << credit;

  // Row 13: white capitals with a black shade between each two.
  int first = 0, last = 0;
  // Finds the outermost white cells; first stays 0 while there is none.
  for (int column = 1; column <= kColumns; ++column) {
    if (ImageCell(image, column, 13).attr == 15) {
      if (first == 0) first = column;
      last = column;
    }
  }
  // Also stops the test when nothing was found, before the loop below would start at column 0.
  ASSERT_GT(last - first, 10);
  for (int column = first; column <= last; ++column) {
    const Cell cell = ImageCell(image, column, 13);
    if (cell.attr == 15) {
      EXPECT_TRUE(cell.ch >= 'A' && cell.ch <= 'Z') << "column " << column;
      // The last letter is exempt, as no shade needs to follow it.
      if (column < last) {
        EXPECT_NE(ImageCell(image, column + 1, 13).attr, 15)
            << "letters side by side at " << column;
      }
    } else {
      EXPECT_EQ(cell.ch, kShade) << "column " << column;
      EXPECT_EQ(cell.attr, 0) << "column " << column;
    }
    claimed.insert({column, 13});
  }

  // Attribute 148 belongs to the banner alone, so the check can be exclusive.
  ExpectBanner(image, 4, 3, 77, 10, 148, {214, 196, 183, 186, 211, 189, ' '}, true, claimed);
  ExpectBackground(image, claimed);
}

TEST(ScoreImage, HasEveryCellOfTheScoreScreen) {
  const TextImage& image = ScoreImage;
  ExpectHeader(image);
  Claimed claimed;

  // TOP DOGS: each letter spans exactly its columns of rows 1-6.
  const std::pair<int, int> letters[] = {{10, 16}, {18, 25}, {27, 33}, {37, 44},
                                         {46, 53}, {55, 62}, {64, 70}};
  // Columns between the spans must have no letter cell at all; this pins both edges of each
  // letter, which a check of the spans alone would not do.
  for (int column = 1; column <= kColumns; ++column) {
    bool inLetter = false;
    for (auto [left, right] : letters) inLetter = inLetter || (column >= left && column <= right);
    int letterCells = 0;
    for (int row = 1; row <= 6; ++row) letterCells += ImageCell(image, column, row).attr == 31;
    if (inLetter) {
      EXPECT_GT(letterCells, 0) << "column " << column;
    } else {
      EXPECT_EQ(letterCells, 0) << "column " << column;
    }
  }
  // Each letter must also reach row 1 in its leftmost column.
  for (auto [left, right] : letters) {
    EXPECT_EQ(ImageCell(image, left, 1).attr, 31) << "letter at " << left;
  }
  // The panel below has attribute 31 as well, so the check cannot be exclusive. The box takes in
  // row 7 because letter cells in row 6 cast their shadows there.
  ExpectBanner(image, 1, 1, kColumns, 7, 31, {218, 196, 191, 179, 192, 217, 255}, false, claimed);

  // The panel, its headings and its shadow.
  ExpectText(image, 15, 9, "N A M E", 31, &claimed);
  ExpectText(image, 34, 9, "S C O R E", 31, &claimed);
  ExpectText(image, 56, 9, "L E V E L", 31, &claimed);
  for (int row = 8; row <= 24; ++row) {
    for (int column = 5; column <= 75; ++column) {
      if (claimed.count({column, row})) continue;
      const Cell cell = ImageCell(image, column, row);
      EXPECT_EQ(cell.ch, ' ') << "column " << column << " row " << row;
      EXPECT_EQ(cell.attr, 31) << "column " << column << " row " << row;
      claimed.insert({column, row});
    }
  }
  // The two strips form an L without overlapping: columns 76 and 77 beside the panel, then row 25
  // beneath it, from column 8.
  ExpectShadow(image, 76, 9, 77, 24, claimed);
  ExpectShadow(image, 8, 25, 77, 25, claimed);
  ExpectBackground(image, claimed);
}

class TextScreenTest : public testing::Test {
 protected:
  TextScreenTest() {
    // Attach takes both the surface and the console, so it waits for the constructor's body, when
    // all the members exist.
    machine.Attach(surface, console);
    console.SetTextMode();
  }

  std::vector<ToneRecord> Tones() const { return machine.Tones(); }

  // Members are built in this order and destroyed in reverse. The directory is thus changed before
  // the game exists and restored after it has gone, and the machine outlives the console and the
  // game that refer to it.
  TempCwd cwd;
  HeadlessMachine machine;
  Console console{machine};
  Surface surface{[this] { console.SetTextMode(); }};
  Game game{surface, console, machine};
};

TEST_F(TextScreenTest, ScrollInRisesOnAClimbingToneScaledByDelayUnit) {
  // 2200 units of 30 overflow the 16-bit pause count: 66000 ms wraps to 464 ms.
  for (int delayUnit : {1, 3, 0, 2200}) {
    SCOPED_TRACE(delayUnit);
    // The machine is shared by all four runs; without this the count of tones below would include
    // those of earlier runs.
    machine.ClearTones();
    const int64_t start = machine.NowMs();
    game.DelayUnit = static_cast<int16_t>(delayUnit);
    game.SoundOff = true;  // the scroll-in sounds all the same
    TitleScreen(game);

    // The cast wraps the product just as the pause does; a unit of 0 gives steps of no length,
    // which must still be recorded as tones.
    const int64_t step = static_cast<uint16_t>(30 * delayUnit);
    EXPECT_EQ(machine.NowMs() - start, 25 * step);
    // 4, 8, 12 and 16 Hz lie below what the speaker can sound: steps 5 to 25 are heard.
    const std::vector<ToneRecord> tones = Tones();
    ASSERT_EQ(tones.size(), 21u);
    for (std::size_t i = 0; i < tones.size(); ++i) {
      // The first tone heard is that of step 5: 20 Hz, starting after four steps, which is 120 ms
      // for a unit of 1.
      const int k = static_cast<int>(i) + 5;
      EXPECT_EQ(tones[i].hz, 4 * k);
      EXPECT_EQ(tones[i].startMs - start, (k - 1) * step) << k;
      EXPECT_EQ(tones[i].endMs - tones[i].startMs, step) << k;
    }
    EXPECT_EQ(machine.CurrentTone(), 0);
    // The comparison starts at byte 6 because the console's cells have no header.
    EXPECT_TRUE(std::equal(console.Cells().begin(), console.Cells().end(), TitleImage.begin() + 6));
  }
}

TEST_F(TextScreenTest, ScrollInPushesTheOldScreenUpAsThePictureRises) {
  for (int row = 1; row <= kRows; ++row) {
    // Each row carries its own number, so the check can tell how far it has moved.
    console.PutText(1, row, 7, "old row " + std::to_string(row));
  }
  const int steps = 6;
  machine.SetCallBudget(steps);  // the run ends in the wait of step 7
  EXPECT_THROW(ScrollIn(game, ScoreImage), ScriptEnd);
  // Six waits are allowed and the seventh ends the run, but step 7 has drawn its rows by then, so
  // seven rows have risen.
  const int risen = steps + 1;
  // Rows 1 to 18 now hold old rows 8 to 25. Ten columns are read, and "old row 8" has only nine
  // characters, hence the added blank for numbers below 10.
  for (int row = 1; row <= kRows - risen; ++row) {
    EXPECT_EQ(console.RowText(row, 1, 10),
              "old row " + std::to_string(row + risen) + (row + risen < 10 ? " " : ""));
  }
  for (int row = kRows - risen + 1; row <= kRows; ++row) {
    // Screen row 19 holds image row 1 and row 25 holds image row 7: the picture enters from its
    // top.
    const int imageRow = row - (kRows - risen);
    for (int column = 1; column <= kColumns; ++column) {
      const Cell cell = ImageCell(ScoreImage, column, imageRow);
      ASSERT_EQ(console.CharAt(column, row), cell.ch) << "column " << column << " row " << row;
      ASSERT_EQ(console.AttributeAt(column, row), cell.attr)
          << "column " << column << " row " << row;
    }
  }
}

TEST_F(TextScreenTest, ScoreListingWritesEachRowInItsColumns) {
  game.HighScoreTable = {{
      {"ANN", 0, 1},
      {"BOB", 123456, 40},
      {"Carl", 1230, 7},
      {"Donald Duckworth-Smith the Third", 98765, 12},
      {"", 5, 0},
      {"NoName", 99999, -3},
      {"E", 1e12, 2},
  }};
  // ScoreScreen waits for a key before it returns, so one must be queued beforehand.
  machine.TypeText("x");
  ScoreScreen(game);

  // Entries stand on every second row from 11. A score of one digit has a blank before it, and a
  // long one keeps its first five digits: 123456 shows as 12345, and 1e12 as 10000, without an
  // exponent.
  const struct {
    int row;
    std::string name, score, level;
  } rows[] = {
      {11, "ANN", " 0", "1"},    {13, "BOB", "12345", "40"},
      {15, "Carl", "1230", "7"}, {17, "Donald Duckwort", "98765", "12"},
      {19, "", " 5", "0"},       {21, "NoName", "99999", "-3"},
      {23, "E", "10000", "2"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    // An empty name would ask for columns 15 to 14.
    if (!r.name.empty()) {
      EXPECT_EQ(console.RowText(r.row, 15, 15 + static_cast<int>(r.name.size()) - 1), r.name);
    }
    EXPECT_EQ(console.RowText(r.row, 36, 36 + static_cast<int>(r.score.size()) - 1), r.score);
    EXPECT_EQ(console.RowText(r.row, 60, 60 + static_cast<int>(r.level.size()) - 1), r.level);
    EXPECT_EQ(console.AttributeAt(36, r.row), 31);
    EXPECT_EQ(console.AttributeAt(60, r.row), 31);
  }
  // A long name keeps to the fifteen cells of a typed one: nothing of it reaches the score.
  EXPECT_EQ(console.RowText(17, 15, 50), "Donald Duckwort      98765          ");
  EXPECT_EQ(console.RowText(13, 41, 41), " ") << "only five digits of 123456";

  EXPECT_EQ(console.RowText(24, 27, 50), "Press F1 to Reset Scores");
  for (int column = 27; column <= 50; ++column) EXPECT_EQ(console.AttributeAt(column, 24), 30);
  EXPECT_EQ(console.RowText(25, 32, 44), "Press Any Key");
  // 132 is 128 + 4, blinking red on black; it also remains the console's current attribute
  // afterwards.
  for (int column = 32; column <= 44; ++column) EXPECT_EQ(console.AttributeAt(column, 25), 132);
  EXPECT_EQ(console.CursorColumn(), 1);
  EXPECT_EQ(console.CursorRow(), 1);
  EXPECT_EQ(console.CurrentAttribute(), 132);
}

TEST_F(TextScreenTest, F1ResetsAndSavesTheTable) {
  game.HighScoreTable[0] = {"ANN", 500, 3};
  machine.TypeScan(59);
  // The 'x' behind F1 shows how much the screen takes: too little or too much would change the
  // count of waiting keys below.
  machine.Type({'x'});
  ScoreScreen(game);
  EXPECT_EQ(game.LastKey, 0);
  for (const HighScoreEntry& row : game.HighScoreTable) {
    EXPECT_EQ(row.Name, "NoName");
    EXPECT_EQ(row.Score, 0);
    EXPECT_EQ(row.Level, 0);
  }
  ASSERT_TRUE(fs::exists(kScoreFile));
  LoadScores(game);
  EXPECT_EQ(game.HighScoreTable[0].Name, "NoName") << "the reset reached the file";
  EXPECT_EQ(console.RowText(11, 15, 17), "ANN") << "the listing is not redrawn";
  ASSERT_EQ(machine.PendingKeys(), 1u) << "the whole of F1 was taken, and nothing after it";
  EXPECT_EQ(console.ReadKeyCode(), 'x');
}

// Only F1 resets: a stray cursor key, Delete or another function key leaves the table and the
// file as they were, and its scan code is taken with it, so Delete (83, the code of S) does not
// open the scores again in the menu that called.
TEST_F(TextScreenTest, EveryOtherKeyWithoutACharacterLeavesTheTableAlone) {
  game.HighScoreTable[0] = {"ANN", 500, 3};
  // Saving first gives a file whose bytes can be compared after each key.
  SaveScores(game);
  std::ifstream before(kScoreFile, std::ios::binary);
  const std::string saved((std::istreambuf_iterator<char>(before)), {});
  // The table is set only once, before the loop, so damage done by one key would still show for
  // the keys after it.
  for (int scan : {72, 75, 77, 80, 83, 82, 60, 68, 133, 115, 89}) {
    SCOPED_TRACE(scan);
    machine.TypeScan(scan);
    machine.Type({'x'});
    ScoreScreen(game);
    EXPECT_EQ(game.HighScoreTable[0].Name, "ANN");
    EXPECT_EQ(game.HighScoreTable[0].Score, 500);
    std::ifstream after(kScoreFile, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), {}), saved);
    ASSERT_EQ(machine.PendingKeys(), 1u);
    // Besides checking the key, this empties the queue for the next pass.
    EXPECT_EQ(console.ReadKeyCode(), 'x');
  }
}

TEST_F(TextScreenTest, AKeyWithACharacterReturnsWithNothingWaiting) {
  // int{...} gives the characters the type of 13 and 27, as the braced list needs a single type.
  for (int code : {int{'a'}, int{'S'}, int{' '}, 13, 27}) {
    SCOPED_TRACE(code);
    game.HighScoreTable[0] = {"ANN", 500, 3};
    machine.Type({code});
    ScoreScreen(game);
    EXPECT_EQ(game.LastKey, code);
    EXPECT_EQ(game.HighScoreTable[0].Name, "ANN");
    EXPECT_EQ(machine.PendingKeys(), 0u);
  }
  // The directory started empty and nothing here saves, so a file could only come from an unwanted
  // reset.
  EXPECT_FALSE(fs::exists(kScoreFile));
}

TEST_F(TextScreenTest, TimeTextCountsHoursFromOneToTwelveWithMidnightAs24) {
  // Hours from 13 on lose 12, and a single digit then gets a leading blank: 13 becomes " 1", while
  // 9 in the morning has none. Noon stays 12 with p.m. The fourth field, 99 in one case, does not
  // show.
  const struct {
    TimeOfDay time;
    const char* text;
  } cases[] = {
      {{0, 5, 9, 0}, "24:05:09 a.m."},    {{9, 30, 0, 0}, "9:30:00 a.m."},
      {{12, 0, 0, 0}, "12:00:00 p.m."},   {{13, 7, 45, 0}, " 1:07:45 p.m."},
      {{23, 59, 59, 0}, "11:59:59 p.m."}, {{11, 0, 1, 99}, "11:00:01 a.m."},
      {{22, 10, 10, 0}, "10:10:10 p.m."},
  };
  for (const auto& c : cases) {
    machine.SetTimeOfDay(c.time);
    EXPECT_EQ(TimeText(game), c.text);
  }
}

TEST_F(TextScreenTest, DateTextNamesDayAndMonth) {
  // The last number is the day of the week, counted from Sunday as 0, so 5 is Friday.
  machine.SetDate({1993, 12, 17, 5});
  EXPECT_EQ(DateText(game), "Friday December 17, 1993");
  machine.SetDate({2024, 1, 7, 0});
  EXPECT_EQ(DateText(game), "Sunday January 7, 2024");
  machine.SetDate({2001, 9, 30, 6});
  EXPECT_EQ(DateText(game), "Saturday September 30, 2001");
}

TEST_F(TextScreenTest, ShowClockWritesTheTimeOnceInItsPlaceAndColours) {
  machine.SetTimeOfDay({15, 4, 3, 0});
  // The cursor is put away from the clock, so that a write through the cursor would be noticed.
  console.MoveCursor(5, 5);
  ShowClock(game, ClockPlace{68, 1, 14, 4});
  EXPECT_EQ(console.RowText(1, 68, 80), " 3:04:03 p.m.");
  // The place gives column, row, foreground and background: 4 * 16 + 14 is 78. The thirteen
  // characters from column 68 end exactly in column 80.
  for (int column = 68; column <= 80; ++column) EXPECT_EQ(console.AttributeAt(column, 1), 78);
  EXPECT_EQ(console.CursorColumn(), 5) << "a direct write";
  ShowClock(game, ClockPlace{2, 3, 15, 1});
  EXPECT_EQ(console.RowText(3, 2, 14), " 3:04:03 p.m.");
  EXPECT_EQ(console.AttributeAt(2, 3), 31);
}

// --- The picture generator ------------------------------------------------------------------

// A picture file that artgen accepts; each case below breaks it in one way.
std::string GoodPicture() {
  // One symbol here is three bytes, so a row of 80 symbols is far longer in bytes; widths in the
  // picture count symbols.
  const std::string shade = "\xE2\x96\x91";  // U+2591, listed as 176
  std::string text = "# test\nname TestImage\nchar " + shade + " 176  shade\nattr . 9\nattr r 73\n";
  text += "chars\n|Hi";
  text.append(kColumns - 2, ' ');
  text += "|\n";
  for (int row = 1; row < kRows; ++row) {
    text += '|';
    for (int i = 0; i < kColumns; ++i) text += shade;
    text += "|\n";
  }
  text += "colours\n";
  for (int row = 0; row < kRows; ++row) {
    text += '|';
    // Only the top row uses 'r', attribute 73; the others use '.', attribute 9.
    text.append(kColumns, row == 0 ? 'r' : '.');
    text += "|\n";
  }
  return text;
}

// Changes only the first place where from occurs and returns the text unchanged if there is none;
// the malformed cases check for that before they run.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

struct GenResult {
  int status;
  std::string errors, output;
};

GenResult RunArtgen(const std::string& picture) {
  const fs::path artgen = fs::path(ZORBIK_BINARY).parent_path() / "artgen";
  // The unnamed stream closes at the end of this statement, so the file is complete before artgen
  // reads it.
  std::ofstream("pic.txt", std::ios::binary) << picture;
  // With the previous output gone, an out.cpp found afterwards was made by this run.
  fs::remove("out.cpp");
  const std::string command = artgen.string() + " out.cpp pic.txt 2> errors.txt";
  const int status = std::system(command.c_str());
  std::ifstream errors("errors.txt"), output("out.cpp");
  // A file that could not be opened reads as an empty string, so a run without output needs no
  // special case.
  return {status,
          {std::istreambuf_iterator<char>(errors), std::istreambuf_iterator<char>()},
          {std::istreambuf_iterator<char>(output), std::istreambuf_iterator<char>()}};
}

TEST_F(TextScreenTest, ArtgenTurnsAPictureIntoAnImage) {
  // Tells an absent program apart from a picture that was refused.
  ASSERT_TRUE(fs::exists(fs::path(ZORBIK_BINARY).parent_path() / "artgen"));
  const GenResult r = RunArtgen(GoodPicture());
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_NE(r.output.find("const TextImage TestImage = {"), std::string::npos);
  // After the six header bytes come 'H', 'i' and a blank as 72, 105 and 32, each followed by 73,
  // the value listed for 'r'.
  EXPECT_NE(r.output.find("80, 0, 25, 0, 160, 15,\n    72, 73, 105, 73, 32, 73,"),
            std::string::npos)
      << r.output.substr(0, 300);
}

TEST_F(TextScreenTest, ArtgenStopsTheBuildOnAMalformedPicture) {
  const std::string good = GoodPicture();
  // This is the text of a '.' row in the colour grid, which has 24 of them under the 'r' row:
  // taking one out leaves 24 rows in all, doubling one makes 26.
  std::string row = "|";
  row.append(kColumns, '.');
  row += "|\n";
  // Each case changes one thing in the good picture. \xC3\xA9 is a whole symbol that is not
  // listed, whereas \xC3 followed by a blank is a broken sequence, so the two must give different
  // messages.
  const struct {
    const char* what;
    std::string picture;
    const char* message;
  } cases[] = {
      {"a short row", Replace(good, "|Hi ", "|Hi"), "pic.txt:7: the row between the bars has 79"},
      {"a row without its closing bar", Replace(good, "  |\n", "   \n"), "must end with '|'"},
      {"a missing row", Replace(good, row, ""), "the 'colours' grid has 24 rows"},
      {"an extra row", Replace(good, row, row + row), "more than 25 rows"},
      {"an unlisted attribute", Replace(good, "|rrr", "|rqr"), "'q' has no entry in the attr"},
      {"an unlisted symbol", Replace(good, "|Hi", "|H\xC3\xA9"), "has no entry in the char legend"},
      {"a listed symbol twice", Replace(good, "attr r 73", "attr r 73\nattr r 74"), "listed twice"},
      {"an attribute beyond a byte", Replace(good, "attr r 73", "attr r 256"), "not a number"},
      {"no name", Replace(good, "name TestImage\n", ""), "no 'name' line"},
      {"an unknown line", Replace(good, "# test", "colour r 4"), "unknown line"},
      {"malformed text", Replace(good, "|Hi", "|H\xC3"), "malformed UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Replace says nothing when it finds no match; this stops a case that would otherwise test the
    // good picture.
    ASSERT_NE(c.picture, good);
    const GenResult r = RunArtgen(c.picture);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.errors.find("artgen: error: pic.txt"), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find(c.message), std::string::npos) << r.errors;
    EXPECT_FALSE(fs::exists("out.cpp")) << "nothing half-made is left for the build";
  }
}

}  // namespace
}  // namespace zorbik

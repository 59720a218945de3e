// The text console on the headless machine: cursor writes, line input, direct writes, pages,
// boxes and the two effects with their tones.
#include "pc/console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "headless/headless_machine.h"

namespace zorbik {
namespace {

// Runs a check at every wait, to see an effect part way through.
class WatchedMachine : public HeadlessMachine {
 public:
  // Called with the length of the pause before the clock moves, so a check sees the screen as it
  // stands when the pause begins.
  std::function<void(int ms)> onWait;
  void Wait(int ms) override {
    // An empty std::function throws when called, so tests that set no check must get past this
    // line to the plain wait.
    if (onWait) onWait(ms);
    HeadlessMachine::Wait(ms);
  }
};

// GoogleTest builds a new fixture for each test, so the screen, key queue, clock and tones of one
// test do not reach the next.
class ConsoleTest : public testing::Test {
 protected:
  void SetUp() override { console.SetTextMode(); }

  // Every row of the screen filled with its own letter, so moves of rows show.
  void LabelRows(char first) {
    for (int row = 1; row <= kRows; ++row) {
      // Row 1 gets `first` and row 25 the 24th letter after it: from 'A', that is 'Y'.
      console.PutText(1, row, 7, std::string(kColumns, static_cast<char>(first + row - 1)));
    }
  }

  // Declared before the console, which is built on a reference to it. Members are built in this
  // order and destroyed in reverse, so the machine outlives the console.
  WatchedMachine machine;
  Console console{machine};
};

// Parentheses pick the count-and-character constructor. Braces would make a string of two
// characters.
const std::string kBlankRow(kColumns, ' ');

// Attribute, cells and cursor are all moved off their defaults first, so a reset that skips one of
// them shows.
TEST_F(ConsoleTest, SetTextModeClearsInAttribute7AndHomesTheCursor) {
  console.SetAttribute(0x9E);
  console.FillCells(1, 1, 80, 25, 14, 1, 'x');
  console.MoveCursor(40, 12);
  console.SetTextMode();
  for (int row = 1; row <= kRows; ++row) {
    ASSERT_EQ(console.RowText(row), kBlankRow) << "row " << row;
    for (int column = 1; column <= kColumns; ++column) {
      // ASSERT, not EXPECT: one wrong cell ends the test instead of printing up to 2000 failures.
      ASSERT_EQ(console.AttributeAt(column, row), 7) << column << "," << row;
    }
  }
  EXPECT_EQ(console.CursorColumn(), 1);
  EXPECT_EQ(console.CursorRow(), 1);
  EXPECT_EQ(console.CurrentAttribute(), 7);
}

TEST_F(ConsoleTest, ClearScreenBlanksInTheCurrentAttribute) {
  // The fill leaves attribute 0x1E in the cells, so the 0x4E found below must come from the clear.
  console.FillCells(1, 1, 80, 25, 14, 1, 'x');
  console.MoveCursor(5, 5);
  console.SetAttribute(0x4E);
  console.ClearScreen();
  EXPECT_EQ(console.RowText(25), kBlankRow);
  EXPECT_EQ(console.AttributeAt(1, 1), 0x4E);
  EXPECT_EQ(console.AttributeAt(80, 25), 0x4E);
  EXPECT_EQ(console.CursorColumn(), 1);
  EXPECT_EQ(console.CursorRow(), 1);
}

// An attribute byte holds blink in bit 7, the background in bits 4 to 6 and the foreground in bits
// 0 to 3.
struct ColourCase {
  uint8_t before;
  bool foreground;  // SetForeground, else SetBackground
  int colour;
  uint8_t after;
};

TEST_F(ConsoleTest, SetForegroundAndSetBackground) {
  // Traced for 132 from 0x17: 132 mod 16 is foreground 4, being above 15 sets blink (0x80), and
  // background 1 stays (0x10), which gives 0x94. For background 10 from 0x94: 10 mod 8 is 2
  // (0x20), and with blink and foreground 4 kept the result is 0xA4.
  const ColourCase cases[] = {
      {0x17, true, 14, 0x1E},   // foreground only, background kept
      {0x17, true, 132, 0x94},  // above 15: colour mod 16 and blink
      {0x17, true, 31, 0x9F},  {0x17, true, 16, 0x90},
      {0x94, true, 3, 0x13},    // 15 or less: no blink
      {0x94, false, 2, 0xA4},   // background: blink and foreground kept
      {0x94, false, 10, 0xA4},  // mod 8
      {0x1F, false, 0, 0x0F},  {0x00, false, 7, 0x70},
  };
  for (const ColourCase& c : cases) {
    console.SetAttribute(c.before);
    if (c.foreground) {
      console.SetForeground(c.colour);
    } else {
      console.SetBackground(c.colour);
    }
    EXPECT_EQ(console.CurrentAttribute(), c.after)
        << (c.foreground ? "SetForeground(" : "SetBackground(") << c.colour << ") from "
        << int{c.before};
  }
}

TEST_F(ConsoleTest, WriteAtCursorAdvancesInTheCurrentAttribute) {
  console.SetAttribute(0x1F);
  console.MoveCursor(10, 3);
  console.WriteAtCursor("Hello");
  EXPECT_EQ(console.RowText(3, 10, 14), "Hello");
  EXPECT_EQ(console.AttributeAt(10, 3), 0x1F);
  EXPECT_EQ(console.AttributeAt(14, 3), 0x1F);
  // The cell under the cursor still has the attribute from SetUp: writing colours just the five
  // cells it fills.
  EXPECT_EQ(console.AttributeAt(15, 3), 7);
  EXPECT_EQ(console.CursorColumn(), 15);
  EXPECT_EQ(console.CursorRow(), 3);

  // The second argument ends the line after the text: "!" goes to column 15, then the cursor drops
  // to column 1 of row 4.
  console.WriteAtCursor("!", true);
  EXPECT_EQ(console.CursorColumn(), 1);
  EXPECT_EQ(console.CursorRow(), 4);
}

TEST_F(ConsoleTest, WritingPastColumn80WrapsToTheNextRow) {
  LabelRows('A');
  console.MoveCursor(80, 3);
  console.WriteAtCursor("XY");
  EXPECT_EQ(console.CharAt(80, 3), 'X');
  EXPECT_EQ(console.CharAt(1, 4), 'Y');
  EXPECT_EQ(console.CursorColumn(), 2);
  EXPECT_EQ(console.CursorRow(), 4);
  EXPECT_EQ(console.CharAt(1, 1), 'A') << "no scroll above row 25";
}

TEST_F(ConsoleTest, ALineEndOnRow25ScrollsTheScreenUp) {
  LabelRows('A');
  console.SetAttribute(0x30);
  console.MoveCursor(1, 25);
  // With no text to write, the scroll can come from the line end alone.
  console.WriteAtCursor("", true);
  for (int row = 1; row <= 24; ++row) {
    // Each row now holds what stood one row lower: row 1 shows 'B' and row 24 shows 'Y'.
    ASSERT_EQ(console.RowText(row), std::string(kColumns, static_cast<char>('A' + row)))
        << "row " << row;
  }
  EXPECT_EQ(console.RowText(25), kBlankRow);
  EXPECT_EQ(console.AttributeAt(1, 25), 0x30) << "the new row takes the current attribute";
  EXPECT_EQ(console.CursorColumn(), 1);
  EXPECT_EQ(console.CursorRow(), 25);
}

// The scroll comes as soon as column 80 of row 25 is filled, not at the next character. 'A' and
// 'B' fill columns 79 and 80, the row moves up to 24, where its old 'Y' still stands in column 78,
// and 'C' starts the new row 25.
TEST_F(ConsoleTest, WritingTheLastCellScrollsAndGoesOnOnRow25) {
  LabelRows('A');
  console.MoveCursor(79, 25);
  console.WriteAtCursor("ABC");
  EXPECT_EQ(console.RowText(24, 78, 80), "YAB");
  EXPECT_EQ(console.CharAt(1, 25), 'C');
  EXPECT_EQ(console.CharAt(1, 1), 'B');
  EXPECT_EQ(console.CursorColumn(), 2);
  EXPECT_EQ(console.CursorRow(), 25);
}

struct ReadLineCase {
  const char* name;
  std::vector<int> keys;
  // Limits the returned string but not the typing or the echo: with n = 2, the keys "123" return
  // "12" while all three digits stay on the screen.
  std::size_t n;
  std::string result;
  std::string echo;  // the field's cells afterwards, from the start column
};

TEST_F(ConsoleTest, ReadLine) {
  const ReadLineCase cases[] = {
      {"plain", {'a', 'b', 'c', 13}, 15, "abc", "abc   "},
      {"backspace erases", {'a', 'b', 'c', 'd', 8, 8, 'x', 13}, 15, "abx", "abx   "},
      {"backspace on an empty line", {8, 8, 'a', 13}, 15, "a", "a     "},
      {"cut to n", {'1', '2', '3', 13}, 2, "12", "123   "},
      {"echo runs past n",
       {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K',
        'L', 'M', 'N', 'O', 'P', 'Q', 'R', 'S', 'T', 13},
       15,
       "ABCDEFGHIJKLMNO",
       "ABCDEFGHIJKLMNOPQRST  "},
      {"a key without a character is ignored", {0, 59, 'y', 0, 72, 13}, 1, "y", "y     "},
      {"control codes are ignored", {27, 9, 'n', 13}, 1, "n", "n     "},
      {"empty", {13}, 15, "", "      "},
  };
  for (const ReadLineCase& c : cases) {
    SCOPED_TRACE(c.name);
    console.SetTextMode();
    // The field is painted in 0x4F, unlike the typing attribute 31, so the check below can tell
    // echoed cells from untouched ones.
    console.PutText(42, 8, 0x4F, std::string(30, ' '));
    console.MoveCursor(42, 8);
    console.SetAttribute(31);
    for (int key : c.keys) machine.Type({key});
    EXPECT_EQ(console.ReadLine(c.n), c.result);
    // The field starts at column 42, so an echo of 6 cells ends at column 41 + 6 = 47.
    EXPECT_EQ(console.RowText(8, 42, 41 + static_cast<int>(c.echo.size())), c.echo);
    // The trailing blanks of `echo` are untouched field, so the last non-blank gives the number of
    // characters left on the screen: "abc   " gives index 2, so 3. An all-blank echo gives npos,
    // taken as 0. A case whose typed text ends in a space would be miscounted here.
    std::size_t typed = c.echo.find_last_not_of(' ');
    int echoed = typed == std::string::npos ? 0 : static_cast<int>(typed) + 1;
    for (int i = 0; i < echoed; ++i) {
      EXPECT_EQ(console.AttributeAt(42 + i, 8), 31) << "echo cell " << i;
    }
    // Enter ends the input without moving the cursor, which stays right after the last echoed
    // character.
    EXPECT_EQ(console.CursorColumn(), 42 + echoed);
    EXPECT_EQ(console.CursorRow(), 8);
    // The whole key list must be used up, the closing Enter included, or leftovers would leak into
    // the next case.
    EXPECT_EQ(machine.PendingKeys(), 0u);
  }
}

TEST_F(ConsoleTest, ReadLineBackspaceBlanksInTheCurrentAttribute) {
  console.MoveCursor(10, 4);
  console.SetAttribute(31);
  machine.Type({'a', 'b', 8, 13});
  EXPECT_EQ(console.ReadLine(5), "a");
  EXPECT_EQ(console.CharAt(11, 4), ' ');
  // The erased cell is rewritten with a blank in attribute 31. It does not go back to the 7 it had
  // before the typing.
  EXPECT_EQ(console.AttributeAt(11, 4), 31);
  EXPECT_EQ(console.CursorColumn(), 11);
}

TEST_F(ConsoleTest, CopyToScreenIsARawCopyKeptOnTheScreen) {
  // Screen memory order: a character byte, then its attribute byte, for each cell.
  const uint8_t bytes[] = {'O', 0x1F, 'K', 0x9C};
  // The offset is in bytes from the top left cell: 160 for each row above and 2 for each column to
  // the left, here 320 + 18 = 338.
  console.CopyToScreen(bytes, sizeof bytes, 160 * 2 + 2 * 9);  // row 3, column 10
  EXPECT_EQ(console.RowText(3, 10, 11), "OK");
  EXPECT_EQ(console.AttributeAt(10, 3), 0x1F);
  EXPECT_EQ(console.AttributeAt(11, 3), 0x9C);

  // Two bytes before the end is the last cell, so of the four bytes just the first pair has room.
  console.CopyToScreen(bytes, sizeof bytes, kScreenBytes - 2);  // the rest falls off the end
  EXPECT_EQ(console.CharAt(80, 25), 'O');
  EXPECT_EQ(console.AttributeAt(80, 25), 0x1F);
}

struct BetweenCase {
  int left, right;
  std::string text;
  int start;
};

// The text starts at `left` plus half the spare width, rounded down. For "ABC" in columns 1 to 10
// the spare is 10 - 3 = 7, half is 3, and the text starts at column 4. A text longer than the span
// has no spare and starts at `left`.
TEST_F(ConsoleTest, PutBetweenCentresShorterTexts) {
  const BetweenCase cases[] = {
      {10, 70, "E N T E R  Y O U R  C H A N G E S", 24},  // spare 28
      {1, 10, "ABC", 4},                                  // odd spare 7: the extra one right
      {1, 10, "ABCD", 4},                                 // even spare 6
      {5, 6, "X", 5},                                     // spare 1
      {1, 5, "ABCDE", 1},                                 // as long as the span
      {20, 22, "ABCDE", 20},                              // longer: from left, past right
  };
  for (const BetweenCase& c : cases) {
    console.SetTextMode();
    console.PutBetween(c.left, c.right, 5, 15, 0, c.text);
    const int length = static_cast<int>(c.text.size());
    EXPECT_EQ(console.RowText(5, c.start, c.start + length - 1), c.text) << c.text;
    // The string index counts from 0 and columns from 1, hence start - 1. This also shows that
    // nothing was written left of the text.
    EXPECT_EQ(console.RowText(5).find_first_not_of(' '), static_cast<std::size_t>(c.start - 1))
        << c.text;
    EXPECT_EQ(console.AttributeAt(c.start, 5), 15) << c.text;
  }
}

TEST_F(ConsoleTest, DirectWritesLeaveTheCursorAndTheCurrentAttribute) {
  console.MoveCursor(7, 9);
  console.SetAttribute(0x2A);
  console.PutText(1, 1, 0x1E, "text");
  console.PutTextColours(1, 2, 14, 4, "colours");
  // A foreground above 15 blinks here too: 132 on background 0 becomes 0x84.
  console.PutTextColours(1, 3, 132, 0, "blink");
  console.BlankCells(10, 10, 20, 12, 15, 1);
  console.BlankRow(25, 15, 1);
  // Covers the "text" written to row 1 above, so the row 1 checks below see this fill, colour 0 on
  // 1, which is 0x10.
  console.FillCells(1, 1, 80, 1, 0, 1, static_cast<char>(178));
  EXPECT_EQ(console.CursorColumn(), 7);
  EXPECT_EQ(console.CursorRow(), 9);
  EXPECT_EQ(console.CurrentAttribute(), 0x2A);
  EXPECT_EQ(console.AttributeAt(1, 2), 0x4E);
  EXPECT_EQ(console.AttributeAt(1, 3), 0x84);
  EXPECT_EQ(console.AttributeAt(10, 10), 0x1F);
  EXPECT_EQ(console.AttributeAt(20, 12), 0x1F);
  // The first column right of the blanked rectangle keeps its old attribute, so column 20 is the
  // last one included.
  EXPECT_EQ(console.AttributeAt(21, 12), 7);
  EXPECT_EQ(console.AttributeAt(80, 25), 0x1F);
  EXPECT_EQ(console.RowText(1), std::string(kColumns, static_cast<char>(178)));
  EXPECT_EQ(console.AttributeAt(40, 1), 0x10);
}

TEST_F(ConsoleTest, PutCharsKeepsTheAttributes) {
  console.BlankCells(20, 8, 40, 8, 15, 4);
  console.PutChars(20, 8, "Y O U R  N A M E:");
  EXPECT_EQ(console.RowText(8, 20, 36), "Y O U R  N A M E:");
  EXPECT_EQ(console.AttributeAt(20, 8), 0x4F);
  EXPECT_EQ(console.AttributeAt(36, 8), 0x4F);
}

TEST_F(ConsoleTest, WritesOffTheScreenAreDropped) {
  console.PutText(78, 1, 0x1F, "ABCDE");
  EXPECT_EQ(console.RowText(1, 78, 80), "ABC");
  EXPECT_EQ(console.RowText(2), kBlankRow) << "direct writes do not wrap";
  // 'A' and 'B' fall on columns -1 and 0 and are dropped. 'C' still lands on column 1, so a
  // clipped text keeps its place and does not shift right.
  console.PutText(-1, 3, 0x1F, "ABC");
  EXPECT_EQ(console.RowText(3, 1, 2), "C ");
  console.PutText(1, 26, 0x1F, "ABC");
  console.PutText(1, 0, 0x1F, "ABC");
  // Clipped on the right and at the bottom: on row 25 the six columns 75 to 80 are filled, and
  // column 74 stays blank.
  console.FillCells(75, 24, 90, 30, 1, 1, '#');
  EXPECT_EQ(console.RowText(25, 74, 80), " ######");
  console.PutChars(80, 25, "QR");
  EXPECT_EQ(console.CharAt(80, 25), 'Q');
}

TEST_F(ConsoleTest, PagesTakeDirectWritesAndLeaveTheScreen) {
  console.CreatePage(1, 25);
  console.DrawOnPage(1);
  console.FillCells(1, 1, 80, 25, 0, 1, static_cast<char>(178));
  console.BlankRow(1, 14, 4);
  console.PutChars(1, 1, "Friday");
  console.PutText(68, 1, 0x4E, "12:00");
  EXPECT_EQ(console.DrawingPage(), 1);
  // The full-page fill above would show on the screen at once if drawing were not redirected.
  for (int row = 1; row <= kRows; ++row) {
    ASSERT_EQ(console.RowText(row), kBlankRow) << "screen row " << row;
  }
  EXPECT_EQ(console.PageRowText(1, 1).substr(0, 6), "Friday");
  // Column 68 is index 67 in the row's string.
  EXPECT_EQ(console.PageRowText(1, 1).substr(67, 5), "12:00");
  EXPECT_EQ(console.PageRowText(1, 2), std::string(kColumns, static_cast<char>(178)));

  console.DrawOnScreen();
  console.PutText(1, 1, 7, "screen");
  EXPECT_EQ(console.RowText(1, 1, 6), "screen");
  // Going back to the screen leaves the page's contents as they were.
  EXPECT_EQ(console.PageRowText(1, 1).substr(0, 6), "Friday");
}

TEST_F(ConsoleTest, CreatePageMakesABlankPage) {
  console.CreatePage(2, 25);
  console.DrawOnPage(2);
  console.PutText(1, 1, 7, "old");
  // Creating a page that already exists blanks it, so "old" must be gone.
  console.CreatePage(2, 25);
  EXPECT_EQ(console.PageRowText(2, 1), kBlankRow);
}

// The six characters of a frame: the top and bottom edges share one and the two sides share
// another.
struct FrameCase {
  int frame;
  uint8_t topLeft, horizontal, topRight, vertical, bottomLeft, bottomRight;
};

TEST_F(ConsoleTest, OpenBoxDrawsItsFrameAroundABlankInside) {
  const FrameCase cases[] = {
      {0, ' ', ' ', ' ', ' ', ' ', ' '},
      {1, 0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9},
      {2, 0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC},
  };
  const int left = 10, top = 5, right = 70, bottom = 17;
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.frame);
    console.SetTextMode();
    // The dots make both a missed cell inside the box and a spill outside it visible.
    console.FillCells(1, 1, 80, 25, 7, 0, '.');
    console.OpenBox(left, top, right, bottom, 15, 4, c.frame);
    EXPECT_EQ(console.CharAt(left, top), c.topLeft);
    EXPECT_EQ(console.CharAt(right, top), c.topRight);
    EXPECT_EQ(console.CharAt(left, bottom), c.bottomLeft);
    EXPECT_EQ(console.CharAt(right, bottom), c.bottomRight);
    for (int column = left + 1; column < right; ++column) {
      ASSERT_EQ(console.CharAt(column, top), c.horizontal) << column;
      ASSERT_EQ(console.CharAt(column, bottom), c.horizontal) << column;
    }
    for (int row = top + 1; row < bottom; ++row) {
      ASSERT_EQ(console.CharAt(left, row), c.vertical) << row;
      ASSERT_EQ(console.CharAt(right, row), c.vertical) << row;
      ASSERT_EQ(console.RowText(row, left + 1, right - 1), std::string(right - left - 1, ' '));
    }
    // Frame and inside take the same attribute: foreground 15 on background 4 is 0x4F.
    for (int row = top; row <= bottom; ++row) {
      for (int column = left; column <= right; ++column) {
        ASSERT_EQ(console.AttributeAt(column, row), 0x4F) << column << "," << row;
      }
    }
    EXPECT_EQ(console.CharAt(left - 1, top), '.');
    EXPECT_EQ(console.CharAt(right + 1, bottom), '.');
    EXPECT_EQ(console.CharAt(left, top - 1), '.');
    EXPECT_EQ(console.CharAt(right, bottom + 1), '.');
  }
}

TEST_F(ConsoleTest, OpenBoxGrowsFromItsCentre) {
  struct Seen {
    bool centre, corner;
  };
  std::vector<Seen> seen;
  // Cell (40, 11) is the middle of the box, (10 + 70) / 2 and (5 + 17) / 2. Each pause notes
  // whether it is blank yet and whether the final top left corner is already drawn.
  machine.onWait = [&](int) {
    seen.push_back({console.CharAt(40, 11) == ' ', console.CharAt(10, 5) == 0xC9});
  };
  console.FillCells(1, 1, 80, 25, 7, 0, '.');
  console.OpenBox(10, 5, 70, 17, 15, 4, 2);
  // Without this, a box drawn with no pauses would pass the loop below unchecked.
  ASSERT_GE(seen.size(), 2u) << "a few visible steps";
  for (const Seen& s : seen) {
    EXPECT_TRUE(s.centre);
    EXPECT_FALSE(s.corner) << "full size only at the end";
  }
  EXPECT_EQ(console.CharAt(10, 5), 0xC9);
  EXPECT_LE(machine.NowMs(), 100) << "a short animation";
}

TEST_F(ConsoleTest, OpenBoxOnAPageDrawsThereWithoutAnimation) {
  // Page 1 is drawn on here without CreatePage, so it must be usable from the start.
  console.DrawOnPage(1);
  console.OpenBox(10, 5, 70, 17, 15, 4, 1);
  EXPECT_EQ(machine.WaitCount(), 0);
  EXPECT_EQ(console.CharAt(10, 5), ' ');
  // A plain char may be signed, and 0xDA would then compare as a negative number. Index 9 is
  // column 10.
  EXPECT_EQ(static_cast<uint8_t>(console.PageRowText(1, 5)[9]), 0xDA);
}

TEST_F(ConsoleTest, UnrollTextRevealsFromTheLastLetterWithAClickEach) {
  const std::string text = "S I G N  I N";
  const int length = static_cast<int>(text.size());
  std::vector<std::string> shown;
  machine.onWait = [&](int ms) {
    // The 20 ms pause is the one while the click sounds. The rest of each 50 ms step is skipped,
    // so one picture is taken per letter.
    if (ms == 20) shown.push_back(console.RowText(5, 35, 34 + length));
  };
  console.UnrollText(35, 5, 14, 0, text);

  ASSERT_EQ(static_cast<int>(shown.size()), length);
  for (int step = 1; step <= length; ++step) {
    // The end of the text comes in at the left edge and is pushed right as it grows: step 1 shows
    // "N", step 3 "I N", and step 12 the whole text.
    const std::string tail = text.substr(length - step);
    EXPECT_EQ(shown[step - 1].substr(0, step), tail) << "step " << step;
  }
  EXPECT_EQ(console.RowText(5, 35, 34 + length), text);
  EXPECT_EQ(console.AttributeAt(35, 5), 14);

  const auto& tones = machine.Tones();
  ASSERT_EQ(static_cast<int>(tones.size()), length);
  for (int i = 0; i < length; ++i) {
    EXPECT_EQ(tones[i].hz, 500);
    EXPECT_EQ(tones[i].startMs, 50 * i);
    EXPECT_EQ(tones[i].endMs, 50 * i + 20);
  }
  // The silence after the last click is waited out too: 12 letters take 600 ms.
  EXPECT_EQ(machine.NowMs(), 50 * length);
}

TEST_F(ConsoleTest, SlidePageInRaisesThePageRowByRow) {
  console.CreatePage(1, 25);
  console.DrawOnPage(1);
  LabelRows('a');
  console.DrawOnScreen();
  LabelRows('A');

  // The screen row where the page's top row stands at the current step. It starts at 25 and goes
  // up one row per pause.
  int n = kRows;
  machine.onWait = [&](int ms) {
    EXPECT_EQ(ms, 50);
    // Rows above the page must stay still: the page covers the old screen and does not push it up.
    for (int row = 1; row < n; ++row) {
      ASSERT_EQ(console.CharAt(1, row), 'A' + row - 1) << "step " << n << ", old row " << row;
    }
    for (int row = n; row <= kRows; ++row) {
      // At n = 24, row 24 shows the page's 'a' and row 25 its 'b'.
      ASSERT_EQ(console.CharAt(80, row), 'a' + row - n) << "step " << n << ", row " << row;
    }
    --n;
  };
  console.SlidePageIn(1);
  // One pause for each row takes n from 25 to 0. A failed ASSERT in the check returns before the
  // decrement, so this fails as well.
  EXPECT_EQ(n, 0) << "25 steps";
  for (int row = 1; row <= kRows; ++row) {
    EXPECT_EQ(console.RowText(row), std::string(kColumns, static_cast<char>('a' + row - 1)));
  }

  // 4, 8, 12 and 16 Hz are below the speaker's floor; the rest rise by 4 Hz a step.
  const auto& tones = machine.Tones();
  // Steps 5 to 25 sound. The first tone is 20 Hz from 200 to 250 ms, the last 100 Hz from 1200 to
  // 1250 ms.
  ASSERT_EQ(tones.size(), 21u);
  for (int i = 0; i < 21; ++i) {
    const int step = i + 5;  // 26 - n
    EXPECT_EQ(tones[i].hz, step * 4);
    EXPECT_EQ(tones[i].startMs, 50 * (step - 1));
    EXPECT_EQ(tones[i].endMs, 50 * step);
  }
  EXPECT_EQ(machine.NowMs(), 25 * 50);
}

TEST_F(ConsoleTest, ProbeFile) {
  // A writable array, because mkstemp puts the real name in place of the X's.
  char name[] = "/tmp/zorbik-probe-XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  // Closing leaves an empty file on disk, which is enough for the probe to return 0. After the
  // removal the same name gives the errno value instead.
  close(fd);
  EXPECT_EQ(Console::ProbeFile(name), 0);
  std::remove(name);
  EXPECT_EQ(Console::ProbeFile(name), ENOENT);
  EXPECT_EQ(Console::ProbeFile(""), ENOENT);
}

TEST_F(ConsoleTest, KeyboardSpeakerAndClockGoToTheMachine) {
  machine.SetTimeOfDay({9, 30, 0, 0});
  machine.Type({'k'});
  EXPECT_TRUE(console.KeyWaiting());
  EXPECT_EQ(console.ReadKeyCode(), 'k');
  console.StartTone(440);
  // The headless clock moves by the pauses asked for, so the 250 ms wait sets both the tone's end
  // and the 25 hundredths read below.
  console.Wait(250);
  console.StopTone();
  ASSERT_EQ(machine.Tones().size(), 1u);
  EXPECT_EQ(machine.Tones()[0].endMs, 250);
  EXPECT_EQ(console.ReadTime().hundredths, 25);
}

}  // namespace
}  // namespace zorbik

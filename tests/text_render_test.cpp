// Text cells drawn into the canvas: glyphs in their colours, blinking and the cursor.
#include "pc/text_render.h"

#include <gtest/gtest.h>

#include "pc/fonts/fonts.h"

namespace zorbik {
namespace {

// Puts characters and attributes into a frame, has it rendered, and compares the raster pixel by
// pixel with the bitmaps in kText8x14. The fixture starts from grey-on-black blanks with the
// cursor off; SetCell must come before the render, while At, ExpectGlyph and ExpectFilled read its
// result. Of the two flags given to RenderTextFrame, the first is the phase of blinking text and
// the second that of the cursor. Columns and rows count from 1, pixels within a cell from 0.
constexpr int kCellW = 8, kCellH = 14;

class TextRenderTest : public testing::Test {
 protected:
  void SetUp() override {
    frame.graphics = false;
    frame.cursorVisible = false;
    // Cells are pairs of character and attribute, hence the step of two.
    for (std::size_t i = 0; i < frame.cells.size(); i += 2) {
      frame.cells[i] = ' ';
      frame.cells[i + 1] = 0x07;
    }
    out.fill(0xEE);  // not a colour: shows what was never drawn
  }

  void SetCell(int column, int row, uint8_t character, uint8_t attribute) {
    // With 80 columns, column 1 of row 2 is at index 160.
    std::size_t i = (static_cast<std::size_t>(row - 1) * kColumns + (column - 1)) * 2;
    frame.cells[i] = character;
    frame.cells[i + 1] = attribute;
  }

  uint8_t At(int column, int row, int x, int y) const {
    return out[static_cast<std::size_t>((row - 1) * kCellH + y) * kSurfaceWidth +
               static_cast<std::size_t>((column - 1) * kCellW + x)];
  }

  // Every pixel of the cell: the glyph in fg on bg.
  void ExpectGlyph(int column, int row, uint8_t character, uint8_t fg, uint8_t bg) const {
    for (int y = 0; y < kCellH; ++y) {
      for (int x = 0; x < kCellW; ++x) {
        // The top bit of a glyph byte is the leftmost pixel.
        const bool on = (fonts::kText8x14[character][y] & (0x80 >> x)) != 0;
        // ASSERT leaves this helper at the first wrong pixel, so one bad cell gives one message,
        // not up to 112; the calling test goes on.
        ASSERT_EQ(At(column, row, x, y), on ? fg : bg)
            << "cell " << column << "," << row << " pixel " << x << "," << y;
      }
    }
  }

  void ExpectFilled(int column, int row, uint8_t colour) const {
    for (int y = 0; y < kCellH; ++y) {
      for (int x = 0; x < kCellW; ++x) {
        ASSERT_EQ(At(column, row, x, y), colour) << "pixel " << x << "," << y;
      }
    }
  }

  Frame frame;
  Raster out;
};

TEST_F(TextRenderTest, TheFaceHasAVisibleLetter) {
  int on = 0;
  for (int y = 0; y < kCellH; ++y) on += __builtin_popcount(fonts::kText8x14['A'][y]);
  EXPECT_GT(on, 10);
  // Half of the 112 pixels is 56, so a solid block fails here as an empty glyph does above.
  EXPECT_LT(on, kCellW * kCellH / 2);
  for (int y = 0; y < kCellH; ++y) EXPECT_EQ(fonts::kText8x14[' '][y], 0);
}

struct CellCase {
  // fg and bg are written out, not worked out from the attribute: 0x1E is 1 * 16 + 14.
  int column, row;
  uint8_t character, attribute, fg, bg;
};

TEST_F(TextRenderTest, ACharacterIsDrawnInItsColours) {
  const CellCase cases[] = {
      {1, 1, 'A', 0x1E, 14, 1},    // yellow on blue
      {80, 25, 'Z', 0x4F, 15, 4},  // the last cell
      {40, 13, 178, 0x70, 0, 7},   // a shade character, black on grey
      {2, 1, 0xC9, 0x0C, 12, 0},   // a box corner
      {79, 24, 'g', 0x6A, 10, 6},
  };
  for (const CellCase& c : cases) SetCell(c.column, c.row, c.character, c.attribute);
  RenderTextFrame(frame, true, true, out);
  for (const CellCase& c : cases) {
    SCOPED_TRACE(c.character);
    ExpectGlyph(c.column, c.row, c.character, c.fg, c.bg);
  }
  ExpectFilled(3, 1, 0);  // a blank in grey on black
  // The 0xEE from SetUp is 238, so a pixel that was skipped fails.
  for (uint8_t pixel : out) ASSERT_LE(pixel, 15) << "every pixel drawn";
}

// The cells a PC's console shows blank, a NUL from a damaged file among them, show only their
// background; the codes round them keep their symbols.
TEST_F(TextRenderTest, TheBlankCodesOfThePcShowOnlyTheirBackground) {
  const uint8_t blanks[] = {0, 32, 255};
  for (int i = 0; i < 3; ++i) SetCell(10 + i, 5, blanks[i], 0x4F);  // white on red
  SetCell(20, 5, 1, 0x4F);                                          // the smiling face
  SetCell(21, 5, 254, 0x4F);                                        // the small square
  RenderTextFrame(frame, true, true, out);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(static_cast<int>(blanks[i]));
    ExpectFilled(10 + i, 5, 4);
  }
  // The count takes only pixels in the foreground, 15.
  for (const int column : {20, 21}) {
    int lit = 0;
    for (int y = 0; y < kCellH; ++y) {
      for (int x = 0; x < kCellW; ++x) lit += At(column, 5, x, y) == 15 ? 1 : 0;
    }
    EXPECT_GT(lit, 4) << "column " << column;
  }
}

TEST_F(TextRenderTest, BlinkingCellsShowOnlyTheirBackgroundInTheOffPhase) {
  // 0xCA is 0x4A with bit 7 set, and that bit alone makes the difference between the two cells.
  SetCell(10, 5, 'R', 0xCA);  // light green on red, blinking
  SetCell(11, 5, 'S', 0x4A);  // the same, steady
  RenderTextFrame(frame, true, false, out);
  ExpectGlyph(10, 5, 'R', 10, 4);
  ExpectGlyph(11, 5, 'S', 10, 4);
  RenderTextFrame(frame, false, false, out);
  ExpectFilled(10, 5, 4);
  ExpectGlyph(11, 5, 'S', 10, 4);
}

TEST_F(TextRenderTest, TheBlinkBitIsNotPartOfTheBackground) {
  // The high digit is 15; without its top bit it leaves background 7.
  SetCell(1, 1, 'M', 0xF9);  // light blue on grey, blinking
  RenderTextFrame(frame, true, false, out);
  ExpectGlyph(1, 1, 'M', 9, 7);
}

struct CursorCase {
  bool visible, on, shown;
};

TEST_F(TextRenderTest, TheCursorIsAnUnderlineInTheCellsForeground) {
  const CursorCase cases[] = {
      {true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
  SetCell(42, 8, 'N', 0x1F);
  frame.cursorColumn = 42;
  frame.cursorRow = 8;
  // The raster is not cleared between cases, so cursor lines left over from the first would show
  // up in the next.
  for (const CursorCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "visible " << c.visible << " on " << c.on);
    frame.cursorVisible = c.visible;
    RenderTextFrame(frame, true, c.on, out);
    for (int y = 0; y < kCellH; ++y) {
      for (int x = 0; x < kCellW; ++x) {
        const bool glyphOn = (fonts::kText8x14['N'][y] & (0x80 >> x)) != 0;
        const bool cursor = c.shown && y >= 12;
        ASSERT_EQ(At(42, 8, x, y), cursor || glyphOn ? 15 : 1) << x << "," << y;
      }
    }
    ExpectFilled(43, 8, 0);
  }
}

TEST_F(TextRenderTest, TheCursorShowsOnAHiddenBlinkingCell) {
  // 0x9E is blinking 14 on 1: the glyph is hidden, yet the cursor keeps the foreground colour.
  SetCell(5, 5, 'X', 0x9E);
  frame.cursorColumn = 5;
  frame.cursorRow = 5;
  frame.cursorVisible = true;
  RenderTextFrame(frame, false, true, out);
  for (int y = 0; y < kCellH; ++y) {
    for (int x = 0; x < kCellW; ++x) ASSERT_EQ(At(5, 5, x, y), y >= 12 ? 14 : 1);
  }
}

TEST_F(TextRenderTest, RenderFrameCopiesGraphicsAndDrawsText) {
  frame.graphics = true;
  for (std::size_t i = 0; i < frame.pixels.size(); ++i) frame.pixels[i] = i % 16;
  RenderFrame(frame, true, true, out);
  EXPECT_EQ(out, frame.pixels);

  // The raster still holds the graphics pattern, which the text has to replace.
  frame.graphics = false;
  SetCell(1, 1, 'A', 0x1E);
  RenderFrame(frame, true, true, out);
  ExpectGlyph(1, 1, 'A', 14, 1);
}

}  // namespace
}  // namespace zorbik

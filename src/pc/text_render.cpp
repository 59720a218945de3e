#include "pc/text_render.h"

#include <array>
#include <bit>
#include <cstring>

#include "pc/fonts/fonts.h"

namespace zorbik {

namespace {

constexpr int kCellWidth = 8;
constexpr int kCellHeight = 14;
// The underline cursor covers the cell's two lowest scan lines.
constexpr int kCursorTop = 12;
constexpr int kCursorBottom = 13;

static_assert(kColumns * kCellWidth == kSurfaceWidth && kRows * kCellHeight == kSurfaceHeight,
              "the text cells fill the canvas");

// Eight bytes read as one word, as they lie in memory.
constexpr uint64_t BytesAsWord(const std::array<uint8_t, 8>& bytes) {
#if defined(__cpp_lib_bit_cast)
  return std::bit_cast<uint64_t>(bytes);
#else
  // Libraries without bit_cast (emscripten's libc++ 13) build on little-endian machines.
  static_assert(std::endian::native == std::endian::little);
  uint64_t word = 0;
  for (int i = 7; i >= 0; --i) word = word << 8 | bytes[static_cast<std::size_t>(i)];
  return word;
#endif
}

// Each glyph row byte spread to eight bytes of 0xFF or 0, leftmost pixel first, so a row of a
// cell is drawn with a few word operations instead of eight tests.
struct RowMasks {
  uint64_t mask[256];
  constexpr RowMasks() : mask() {
    for (int bits = 0; bits < 256; ++bits) {
      std::array<uint8_t, 8> bytes{};
      for (std::size_t x = 0; x < 8; ++x) bytes[x] = (bits & (0x80 >> x)) ? 0xFF : 0;
      mask[bits] = BytesAsWord(bytes);
    }
  }
};
constexpr RowMasks kRowMasks;

constexpr uint64_t Spread(uint8_t colour) {
  return 0x0101010101010101ull * colour;
}

}  // namespace

namespace {

void DrawCell(const Frame& frame, int column, int row, bool blinkVisible, Raster& out) {
  const std::size_t cell =
      (static_cast<std::size_t>(row) * kColumns + static_cast<std::size_t>(column)) * 2;
  const uint8_t character = frame.cells[cell];
  const uint8_t attribute = frame.cells[cell + 1];
  const uint64_t fg = Spread(attribute & 0x0F);
  const uint64_t bg = Spread((attribute >> 4) & 0x07);
  const bool hidden = (attribute & 0x80) != 0 && !blinkVisible;
  const uint8_t* glyph = fonts::kText8x14[character];
  for (int y = 0; y < kCellHeight; ++y) {
    const uint64_t mask = hidden ? 0 : kRowMasks.mask[glyph[y]];
    const uint64_t pixels = (fg & mask) | (bg & ~mask);
    uint8_t* line = out.data() + static_cast<std::size_t>(row * kCellHeight + y) * kSurfaceWidth +
                    static_cast<std::size_t>(column * kCellWidth);
    std::memcpy(line, &pixels, sizeof pixels);
  }
}

// The underline cursor over its cell, when it shows in this phase.
void DrawCursor(const Frame& frame, bool cursorOn, Raster& out) {
  const int column = frame.cursorColumn - 1, row = frame.cursorRow - 1;
  if (!frame.cursorVisible || !cursorOn || column < 0 || column >= kColumns || row < 0 ||
      row >= kRows) {
    return;
  }
  const std::size_t cell =
      (static_cast<std::size_t>(row) * kColumns + static_cast<std::size_t>(column)) * 2;
  const uint8_t fg = frame.cells[cell + 1] & 0x0F;
  for (int y = kCursorTop; y <= kCursorBottom; ++y) {
    uint8_t* line = out.data() + static_cast<std::size_t>(row * kCellHeight + y) * kSurfaceWidth +
                    static_cast<std::size_t>(column * kCellWidth);
    for (int x = 0; x < kCellWidth; ++x) line[x] = fg;
  }
}

}  // namespace

void RenderTextFrame(const Frame& frame, bool blinkVisible, bool cursorOn, Raster& out) {
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column)
      DrawCell(frame, column, row, blinkVisible, out);
  }
  DrawCursor(frame, cursorOn, out);
}

void RenderTextCell(const Frame& frame, int column, int row, bool blinkVisible, bool cursorOn,
                    Raster& out) {
  if (column < 0 || column >= kColumns || row < 0 || row >= kRows) return;
  DrawCell(frame, column, row, blinkVisible, out);
  if (frame.cursorColumn - 1 == column && frame.cursorRow - 1 == row) {
    DrawCursor(frame, cursorOn, out);
  }
}

void RenderFrame(const Frame& frame, bool blinkVisible, bool cursorOn, Raster& out) {
  if (frame.graphics) {
    out = frame.pixels;
  } else {
    RenderTextFrame(frame, blinkVisible, cursorOn, out);
  }
}

}  // namespace zorbik

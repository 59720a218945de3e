// Glyph tables generated at build time from Debian's font packages (tools/fontgen.cpp).
#pragma once

#include <cstdint>

namespace zorbik::fonts {

// The stroke faces hold the printable ASCII codes only.
constexpr int kFirstChar = 32;
constexpr int kGlyphCount = 95;  // 32..126

// A stroke glyph: its margins and a run of points; a point with x == kPenUp lifts the pen.
// Font units: y grows downwards, capitals span -12..9 (baseline 9), descenders reach 16.
constexpr int8_t kPenUp = -128;

struct StrokePoint {
  int8_t x, y;
};

struct StrokeGlyph {
  int8_t left, right;  // advance = right - left
  uint16_t first;      // index of the first point in the face's points
  uint16_t count;
};

struct StrokeFace {
  const StrokeGlyph* glyphs;  // kGlyphCount glyphs, index code - kFirstChar
  const StrokePoint* points;
};

extern const StrokeFace kTriplex;
extern const StrokeFace kSmall;
extern const StrokeFace kSans;
extern const StrokeFace kGothic;

// 8x8 bitmap face, every code-page-437 code from 32 up (below 32 and 127 blank), one byte a row,
// high bit leftmost.
extern const uint8_t kBitmap8x8[256][8];

// 8x14 text-mode face, every code-page-437 code, one byte a row, high bit leftmost.
extern const uint8_t kText8x14[256][14];

}  // namespace zorbik::fonts

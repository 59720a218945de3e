#include "pc/surface.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "pc/fonts/fonts.h"
#include "pc/palette.h"

namespace zorbik {

namespace {

constexpr int kMaxFontSize = 10;

// Stroke scale per size 1-10, in hundredths of a pixel per font unit: triplex, small, sans, gothic.
constexpr int kStrokeScale[4][kMaxFontSize] = {
    {50, 58, 70, 90, 110, 135, 160, 200, 250, 300},
    {20, 27, 33, 38, 45, 55, 65, 80, 100, 120},
    {50, 58, 70, 90, 110, 135, 160, 200, 250, 300},
    {50, 58, 70, 90, 110, 135, 160, 200, 250, 300},
};

// A stroke face's box runs from font y -16 (its top) to +16 (the bottom of the descenders).
constexpr int kStrokeBoxTop = -16;
constexpr int kStrokeBoxHeight = 32;

// DotFill rows, one byte per row of the screen (y mod 8), bit 7 leftmost.
constexpr uint8_t kDotRows[8] = {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00};

// The display's pixels are taller than wide; this vertical-to-horizontal radius ratio (31/40)
// makes circles look round on it, and the stopwatch's hand ends sit on such an ellipse.
constexpr int kCircleAspectNum = 31;
constexpr int kCircleAspectDen = 40;

int FloorDiv(int a, int b) {
  int q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// FloodFill's mask scans, done with memchr and whole words: a capture may fill the whole area.
// First index in [from, to] whose mask byte is `value`, or to + 1.
int FindForward(const uint8_t* mask, int from, int to, uint8_t value) {
  if (from > to) return to + 1;
  const void* hit = std::memchr(mask + from, value, static_cast<std::size_t>(to - from + 1));
  return hit != nullptr ? static_cast<int>(static_cast<const uint8_t*>(hit) - mask) : to + 1;
}

// Last index in [from, to] whose mask byte is set, or from - 1.
int FindBackwardSet(const uint8_t* mask, int from, int to) {
  int x = to;
  for (; x - 7 >= from; x -= 8) {
    uint64_t word = 0;
    std::memcpy(&word, mask + x - 7, sizeof word);
    if (word != 0) break;
  }
  while (x >= from && mask[x] == 0) --x;
  return x;
}

// One row of FloodFill's mask: 1 where the raster shows the border colour. Kept apart, with
// its pointers unaliased, so that the compiler can do it a vector at a time.
void MarkBorder(const uint8_t* __restrict pixels, uint8_t* __restrict mask, int count,
                uint8_t border) {
  for (int i = 0; i < count; ++i) mask[i] = pixels[i] == border ? 1 : 0;
}

const fonts::StrokeFace& FaceOf(Font font) {
  switch (font) {
    case FontSmall:
      return fonts::kSmall;
    case FontSans:
      return fonts::kSans;
    case FontGothic:
      return fonts::kGothic;
    default:
      return fonts::kTriplex;
  }
}

const fonts::StrokeGlyph* GlyphOf(const fonts::StrokeFace& face, char c) {
  int index = static_cast<unsigned char>(c) - fonts::kFirstChar;
  // Codes without a glyph take the blank's place.
  if (index < 0 || index >= fonts::kGlyphCount) index = 0;
  return &face.glyphs[index];
}

// The stroke faces have the plain Latin letters only, so code page 437's accented letters are
// drawn as their letters without the accent; the sharp s and the two ligatures take two letters.
// Codes from 128 on, in order; empty where a code is no Latin letter (it stays a blank).
constexpr const char* kPlainLetters[128] = {
    "C", "u",  "e",  "a", "a", "a", "a", "c", "e", "e", "e", "i", "i", "i", "A", "A",  // 128
    "E", "ae", "AE", "o", "o", "o", "u", "u", "y", "O", "U", "",  "",  "",  "",  "f",  // 144
    "a", "i",  "o",  "u", "n", "N", "a", "o", "",  "",  "",  "",  "",  "",  "",  "",   // 160
    "",  "",   "",   "",  "",  "",  "",  "",  "",  "",  "",  "",  "",  "",  "",  "",   // 176
    "",  "",   "",   "",  "",  "",  "",  "",  "",  "",  "",  "",  "",  "",  "",  "",   // 192
    "",  "",   "",   "",  "",  "",  "",  "",  "",  "",  "",  "",  "",  "",  "",  "",   // 208
    "",  "ss", "",   "",  "",  "",  "",  "",  "",  "",  "",  "",  "",  "",  "",  "",   // 224
    "",  "",   "",   "",  "",  "",  "",  "",  "",  "",  "",  "",  "",  "",  "",  "",   // 240
};

// The text as the stroke faces spell it. A two-letter form is written out only when the text
// with every one of them written out still fits its capacity, so a name never runs past the room
// its place on the screen was laid out for; otherwise each is cut to its first letter.
std::string StrokeSpelling(std::string_view text, std::size_t capacity) {
  std::size_t extra = 0;  // letters the two-letter forms add when written out
  bool plain = true;
  for (char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 128) continue;
    plain = false;
    if (std::strlen(kPlainLetters[code - 128]) == 2) ++extra;
  }
  if (plain) return std::string(text);
  const bool full = text.size() + extra <= capacity;
  std::string spelled;
  for (char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 128) {
      spelled += c;
      continue;
    }
    const char* letters = kPlainLetters[code - 128];
    if (*letters == '\0') {
      spelled += ' ';
    } else if (full) {
      spelled += letters;
    } else {
      spelled += letters[0];
    }
  }
  return spelled;
}

}  // namespace

Surface::Surface(std::function<void()> blankTextScreen)
    : blankTextScreen_(std::move(blankTextScreen)),
      fillMask_(static_cast<std::size_t>(kSurfaceWidth) * kSurfaceHeight) {
  fillStack_.reserve(4096);
}

void Surface::ResetState() {
  viewLeft_ = 0;
  viewTop_ = 0;
  viewRight_ = MaxX;
  viewBottom_ = MaxY;
  clip_ = false;
  UpdateClip();
  colour_ = White;
  fillPattern_ = Solid;
  fillColour_ = White;
  thickness_ = 1;
  font_ = FontBitmap;
  direction_ = Horizontal;
  fontSize_ = 1;
  drawMode_ = Copy;
}

// --- Opening and leaving the display ---------------------------------------------------------

int16_t Surface::InstallDriver() {
  return kGraphicsDriver;
}

int16_t Surface::InstallFont(Font font) {
  return font >= FontBitmap && font <= FontGothic ? static_cast<int16_t>(font) : kFontNotFound;
}

int16_t Surface::OpenGraphics(int16_t driver, int16_t mode) {
  if (!displayPresent_ || driver != kGraphicsDriver) return kInvalidDriver;
  if (mode != 1) return kInvalidMode;  // the driver has the one 640x350 mode
  EnterGraphicsMode(mode);
  return kGraphicsDriver;
}

void Surface::EnterGraphicsMode(int16_t /*mode*/) {
  graphicsShown_ = true;
  pixels_.fill(Black);
  for (uint32_t& n : tileWrites_) ++n;
  ResetState();
}

void Surface::LeaveGraphics() {
  if (!graphicsShown_) return;
  graphicsShown_ = false;
  if (blankTextScreen_) blankTextScreen_();
}

// --- State -------------------------------------------------------------------------------------

void Surface::UpdateClip() {
  limits_ = clip_ ? Bounds{viewLeft_, viewTop_, viewRight_, viewBottom_} : Bounds{0, 0, MaxX, MaxY};
}

void Surface::SetView(int left, int top, int right, int bottom, bool clip) {
  // A viewport that is not on the surface is refused; the old one stays.
  if (left < 0 || top < 0 || right > MaxX || bottom > MaxY || left > right || top > bottom) return;
  viewLeft_ = left;
  viewTop_ = top;
  viewRight_ = right;
  viewBottom_ = bottom;
  clip_ = clip;
  UpdateClip();
}

void Surface::ClearView() {
  for (int y = viewTop_; y <= viewBottom_; ++y) {
    PutSpan(y, viewLeft_, viewRight_, Black, nullptr);
  }
}

void Surface::SetColour(int colour) {
  colour_ = colour & 15;
}

void Surface::SetDrawMode(DrawMode mode) {
  drawMode_ = mode == Xor ? Xor : Copy;
}

void Surface::SetPen(int /*style*/, int /*pattern*/, int thickness) {
  thickness_ = thickness;  // 3 draws thick; 1 and 2 both draw one pixel wide
}

void Surface::SetFill(FillPattern pattern, int colour) {
  fillPattern_ = pattern == DotFill ? DotFill : Solid;
  fillColour_ = colour & 15;
}

void Surface::SetFont(Font font, TextDirection direction, int size) {
  font_ = font >= FontBitmap && font <= FontGothic ? font : FontBitmap;
  direction_ = direction == Vertical ? Vertical : Horizontal;
  fontSize_ = std::clamp(size, 1, kMaxFontSize);
}

// The pattern is tied to the screen, not to the viewport, so neighbouring fills line up.
void Surface::FillRun(int y, int x1, int x2) {
  if (fillPattern_ != DotFill) {
    PutSpan(y, x1, x2, fillColour_, nullptr);
    return;
  }
  if (dotColour_ != fillColour_) {
    dotColour_ = fillColour_;
    for (int r = 0; r < 8; ++r) {
      for (int x = 0; x < kSurfaceWidth; ++x) {
        const bool set = (kDotRows[r] >> (7 - (x & 7)) & 1) != 0;
        dotRows_[static_cast<std::size_t>(r * kSurfaceWidth + x)] =
            static_cast<uint8_t>(set ? dotColour_ : Black);
      }
    }
  }
  PutSpan(y, x1, x2, 0, dotRows_.data() + (y & 7) * kSurfaceWidth);
}

// --- Lines, rectangles, circles --------------------------------------------------------------

void Surface::ThinLine(int x1, int y1, int x2, int y2, int colour, DrawMode mode) {
  // Always run from the same end, so a line drawn again the other way round meets the same
  // pixels and an Xor line is removed exactly.
  if (std::abs(x2 - x1) >= std::abs(y2 - y1) ? x1 > x2 : y1 > y2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  const int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
  const int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  int x = x1, y = y1;
  uint8_t* pixels = pixels_.data();
  const Bounds limits = limits_;
  const int originX = viewLeft_, originY = viewTop_;
  uint32_t* counts = tileWrites_.data();
  for (;;) {
    const int px = x + originX, py = y + originY;
    if (px >= limits.left && px <= limits.right && py >= limits.top && py <= limits.bottom) {
      Store(pixels[static_cast<std::size_t>(py) * kSurfaceWidth + static_cast<std::size_t>(px)],
            colour, mode);
      ++counts[TileAt(px, py)];
    }
    if (x == x2 && y == y2) break;
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

void Surface::DrawLine(int x1, int y1, int x2, int y2) {
  ThinLine(x1, y1, x2, y2, colour_, drawMode_);
  if (thickness_ != 3) return;
  // Thick: the same line once more on either side, across its major axis.
  if (std::abs(x2 - x1) >= std::abs(y2 - y1)) {
    ThinLine(x1, y1 - 1, x2, y2 - 1, colour_, drawMode_);
    ThinLine(x1, y1 + 1, x2, y2 + 1, colour_, drawMode_);
  } else {
    ThinLine(x1 - 1, y1, x2 - 1, y2, colour_, drawMode_);
    ThinLine(x1 + 1, y1, x2 + 1, y2, colour_, drawMode_);
  }
}

void Surface::DrawRectangle(int x1, int y1, int x2, int y2) {
  DrawLine(x1, y1, x2, y1);
  DrawLine(x2, y1, x2, y2);
  DrawLine(x2, y2, x1, y2);
  DrawLine(x1, y2, x1, y1);
}

void Surface::DrawCircle(int x, int y, int r) {
  if (r < 0) return;
  const int rx = r;
  const int ry = (r * kCircleAspectNum + kCircleAspectDen / 2) / kCircleAspectDen;
  auto plot4 = [&](int dx, int dy) {
    PutView(x + dx, y + dy, colour_, Copy);
    PutView(x - dx, y + dy, colour_, Copy);
    PutView(x + dx, y - dy, colour_, Copy);
    PutView(x - dx, y - dy, colour_, Copy);
  };
  if (ry == 0) {
    for (int dx = 0; dx <= rx; ++dx) plot4(dx, 0);
    return;
  }
  // One point per column and one per row of each quadrant: together an unbroken outline that
  // a flood fill cannot leak through.
  for (int dx = 0; dx <= rx; ++dx) {
    const double t = static_cast<double>(dx) / rx;
    plot4(dx, static_cast<int>(std::lround(ry * std::sqrt(std::max(0.0, 1.0 - t * t)))));
  }
  for (int dy = 0; dy <= ry; ++dy) {
    const double t = static_cast<double>(dy) / ry;
    plot4(static_cast<int>(std::lround(rx * std::sqrt(std::max(0.0, 1.0 - t * t)))), dy);
  }
}

// --- Fills ---------------------------------------------------------------------------------------

void Surface::FillBar(int x1, int y1, int x2, int y2) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const int top = std::max(y1 + viewTop_, limits_.top);
  const int bottom = std::min(y2 + viewTop_, limits_.bottom);
  for (int y = top; y <= bottom; ++y) FillRun(y, x1 + viewLeft_, x2 + viewLeft_);
}

// Scanline fill over a mask that marks border pixels and pixels already painted, so the
// colours the fill itself lays down (Black between dots, or the colour already there) never
// stop it or send it round again.
void Surface::FloodFill(int x, int y, int border) {
  border &= 15;
  const int minX = limits_.left, maxX = limits_.right, minY = limits_.top, maxY = limits_.bottom;
  const int seedX = x + viewLeft_, seedY = y + viewTop_;
  if (seedX < minX || seedX > maxX || seedY < minY || seedY > maxY) return;
  const uint8_t* pixels = pixels_.data();
  if (pixels[seedY * kSurfaceWidth + seedX] == border) return;

  // A new stamp makes every row of the mask stale at once.
  if (++fillStamp_ == 0) {
    fillRowStamp_.fill(0);
    fillStamp_ = 1;
  }
  const uint32_t stamp = fillStamp_;
  uint32_t* rowStamp = fillRowStamp_.data();
  uint8_t* mask = fillMask_.data();
  // The mask row, built from the raster before the fill paints any of it. Columns outside
  // the limits are never looked at: the span searches stop at them.
  auto maskRow = [=](int row) {
    uint8_t* m = mask + row * kSurfaceWidth;
    if (rowStamp[row] != stamp) {
      rowStamp[row] = stamp;
      MarkBorder(pixels + row * kSurfaceWidth + minX, m + minX, maxX - minX + 1,
                 static_cast<uint8_t>(border));
    }
    return m;
  };

  std::vector<int>& stack = fillStack_;
  stack.clear();
  maskRow(seedY);
  stack.push_back(seedY * kSurfaceWidth + seedX);
  while (!stack.empty()) {
    const int seed = stack.back();
    stack.pop_back();
    if (mask[seed] != 0) continue;
    const int row = seed / kSurfaceWidth;
    uint8_t* m = mask + row * kSurfaceWidth;
    const int seedColumn = seed - row * kSurfaceWidth;
    const int left = FindBackwardSet(m, minX, seedColumn - 1) + 1;
    const int right = FindForward(m, seedColumn + 1, maxX, 1) - 1;
    std::memset(m + left, 1, static_cast<std::size_t>(right - left + 1));
    FillRun(row, left, right);

    // Queue the start of every open run next to this span, above and below.
    for (int next : {row - 1, row + 1}) {
      if (next < minY || next > maxY) continue;
      const uint8_t* n = maskRow(next);
      for (int px = FindForward(n, left, right, 0); px <= right;
           px = FindForward(n, FindForward(n, px, right, 1), right, 0)) {
        stack.push_back(next * kSurfaceWidth + px);
      }
    }
  }
}

void Surface::PlotPixel(int x, int y, int colour) {
  PutView(x, y, colour & 15, Copy);
}

// --- Saving and restoring rectangles ------------------------------------------------------------

// Saved image: width and height (16 bits each, low byte first), then the pixels row by row.
std::size_t Surface::SaveSize(int x1, int y1, int x2, int y2) const {
  const std::size_t w = static_cast<std::size_t>(std::abs(x2 - x1)) + 1;
  const std::size_t h = static_cast<std::size_t>(std::abs(y2 - y1)) + 1;
  return 4 + w * h;
}

void Surface::SaveImage(int x1, int y1, int x2, int y2, std::vector<uint8_t>& buffer) const {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const int w = x2 - x1 + 1, h = y2 - y1 + 1;
  buffer.resize(SaveSize(x1, y1, x2, y2));
  buffer[0] = static_cast<uint8_t>(w & 0xFF);
  buffer[1] = static_cast<uint8_t>(w >> 8 & 0xFF);
  buffer[2] = static_cast<uint8_t>(h & 0xFF);
  buffer[3] = static_cast<uint8_t>(h >> 8 & 0xFF);
  std::size_t i = 4;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x)
      buffer[i++] = static_cast<uint8_t>(Pixel(x + viewLeft_, y + viewTop_));
}

void Surface::RestoreImage(int x, int y, const std::vector<uint8_t>& buffer) {
  if (buffer.size() < 4) return;
  const int w = buffer[0] | buffer[1] << 8;
  const int h = buffer[2] | buffer[3] << 8;
  if (buffer.size() < 4 + static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) return;
  std::size_t i = 4;
  for (int dy = 0; dy < h; ++dy)
    for (int dx = 0; dx < w; ++dx) PutView(x + dx, y + dy, buffer[i++] & 15, Copy);
}

// --- Text ------------------------------------------------------------------------------------

int Surface::TextWidth(std::string_view text, std::size_t capacity) const {
  if (font_ == FontBitmap) return static_cast<int>(text.size()) * 8 * fontSize_;
  const fonts::StrokeFace& face = FaceOf(font_);
  int units = 0;
  for (char c : StrokeSpelling(text, capacity)) {
    const fonts::StrokeGlyph* g = GlyphOf(face, c);
    units += g->right - g->left;
  }
  const int scale = kStrokeScale[font_ - FontTriplex][fontSize_ - 1];
  return FloorDiv(2 * units * scale + 100, 200);
}

int Surface::TextHeight() const {
  if (font_ == FontBitmap) return 8 * fontSize_;
  const int scale = kStrokeScale[font_ - FontTriplex][fontSize_ - 1];
  return FloorDiv(2 * kStrokeBoxHeight * scale + 100, 200);
}

void Surface::DrawText(int x, int y, std::string_view text, std::size_t capacity) {
  if (font_ == FontBitmap) {
    DrawBitmapText(x, y, text);
  } else {
    DrawStrokeText(x, y, StrokeSpelling(text, capacity));
  }
}

void Surface::DrawBitmapText(int x, int y, std::string_view text) {
  const int size = fontSize_;
  const int width = TextWidth(text);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Every code of the code page has its glyph; those with none to draw are blank.
    const uint8_t* rows = fonts::kBitmap8x8[static_cast<unsigned char>(text[i])];
    for (int gy = 0; gy < 8; ++gy) {
      for (int gx = 0; gx < 8; ++gx) {
        if ((rows[gy] >> (7 - gx) & 1) == 0) continue;
        // along: pixels from the start of the text; across: from the top of the glyphs.
        const int along = (static_cast<int>(i) * 8 + gx) * size;
        const int across = gy * size;
        for (int sy = 0; sy < size; ++sy) {
          for (int sx = 0; sx < size; ++sx) {
            if (direction_ == Horizontal) {
              PutView(x + along + sx, y + across + sy, colour_, Copy);
            } else {
              PutView(x + across + sy, y + width - 1 - (along + sx), colour_, Copy);
            }
          }
        }
      }
    }
  }
}

void Surface::DrawStrokeText(int x, int y, std::string_view text) {
  const fonts::StrokeFace& face = FaceOf(font_);
  const int scale = kStrokeScale[font_ - FontTriplex][fontSize_ - 1];
  const int width = TextWidth(text);
  auto scaled = [scale](int units) { return FloorDiv(2 * units * scale + 100, 200); };
  // A font point, `along` units from the start of the text, as a pixel in view coordinates.
  auto place = [&](int along, int fy, int& px, int& py) {
    const int across = scaled(fy - kStrokeBoxTop);
    if (direction_ == Horizontal) {
      px = x + scaled(along);
      py = y + across;
    } else {
      px = x + across;
      py = y + width - scaled(along);
    }
  };

  int pen = 0;
  for (char c : text) {
    const fonts::StrokeGlyph* g = GlyphOf(face, c);
    const fonts::StrokePoint* points = face.points + g->first;
    int strokePoints = 0;  // points of the current stroke so far
    int lastX = 0, lastY = 0;
    for (int i = 0; i < g->count; ++i) {
      if (points[i].x == fonts::kPenUp) {
        if (strokePoints == 1) PutView(lastX, lastY, colour_, Copy);  // a one-point stroke is a dot
        strokePoints = 0;
        continue;
      }
      int px = 0, py = 0;
      place(pen + points[i].x - g->left, points[i].y, px, py);
      if (strokePoints > 0) ThinLine(lastX, lastY, px, py, colour_, Copy);
      ++strokePoints;
      lastX = px;
      lastY = py;
    }
    if (strokePoints == 1) PutView(lastX, lastY, colour_, Copy);
    pen += g->right - g->left;
  }
}

}  // namespace zorbik

#include "pc/scaler.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include "pc/surface.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace zorbik {
namespace {

// The smooth pass works in 16.16 fixed point and blends with 7-bit weights.
constexpr int kFixedOne = 1 << 16;
constexpr int kWeightBits = 7;
constexpr int kWeightOne = 1 << kWeightBits;

int Channel(uint32_t pixel, int k) {
  return static_cast<int>((pixel >> (8 * k)) & 0xFF);
}

static_assert(kTileColumns * kTileWidth == kSurfaceWidth &&
              kTileRows * kTileHeight == kSurfaceHeight);

constexpr std::size_t kTileRowBytes = std::size_t{kSurfaceWidth} * kTileHeight;

// Takes the first run of set bits off bits: its first tile column and its length. bits != 0.
void TakeRun(uint64_t& bits, int& first, int& length) {
  first = std::countr_zero(bits);
  length = std::countr_one(bits >> first);
  bits &= length + first >= 64 ? 0 : ~uint64_t{0} << (first + length);
}

#if defined(__x86_64__)
// The doubled row eight canvas columns at a time: canvas columns c0 to c1 (c1 - c0 a multiple of
// eight) of the two rows, each looked up in blend and written twice from out on. AVX2 looks up
// eight at once; the build targets plain x86-64, so this is used only where the processor has
// it.
__attribute__((target("avx2"))) void DoubledRowAvx2(const uint8_t* top, const uint8_t* bottom,
                                                    const uint32_t* blend, int c0, int c1,
                                                    uint32_t* out) {
  const __m256i firstHalf = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
  const __m256i secondHalf = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
  for (int c = c0; c < c1; c += 8, out += 16) {
    const __m256i t =
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(top + c)));
    const __m256i b =
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bottom + c)));
    const __m256i pair = _mm256_or_si256(_mm256_slli_epi32(t, 4), b);
    const __m256i v = _mm256_i32gather_epi32(reinterpret_cast<const int*>(blend), pair, 4);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permutevar8x32_epi32(v, firstHalf));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8),
                        _mm256_permutevar8x32_epi32(v, secondHalf));
  }
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

}  // namespace

void CopyChangedTiles(const uint8_t* from, uint8_t* to, const TileMask& candidates,
                      TileMask& changed) {
  // A tile's row is 16 bytes: two words, compared in line (a call to memcmp for each would
  // cost more than the comparison itself, and a frame of play has hundreds of them). Each tile
  // is looked at alone, so the rest of its band stays out of the cache.
  static_assert(kTileWidth == 16);
  const auto word = [](const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
  };
  for (int row = 0; row < kTileRows; ++row) {
    const std::size_t band = static_cast<std::size_t>(row) * kTileRowBytes;
    for (uint64_t bits = TileRowBits(candidates, row); bits != 0; bits &= bits - 1) {
      const int column = std::countr_zero(bits);
      const std::size_t corner = band + static_cast<std::size_t>(column) * kTileWidth;
      uint64_t differs = 0;
      for (int y = 0; y < kTileHeight; ++y) {
        const std::size_t at = corner + static_cast<std::size_t>(y) * kSurfaceWidth;
        differs |= (word(from + at) ^ word(to + at)) | (word(from + at + 8) ^ word(to + at + 8));
      }
      if (differs == 0) continue;
      changed.set(static_cast<std::size_t>(row * kTileColumns + column));
      for (int y = 0; y < kTileHeight; ++y) {
        const std::size_t at = corner + static_cast<std::size_t>(y) * kSurfaceWidth;
        std::memcpy(to + at, from + at, kTileWidth);
      }
    }
  }
}

void CopyTiles(const uint8_t* from, uint8_t* to, const TileMask& tiles) {
  if (tiles.all()) {
    std::memcpy(to, from, kTileRowBytes * kTileRows);
    return;
  }
  // Run by run along each tile row: the game thread copies at every frame it publishes, so
  // nothing here allocates.
  for (int row = 0; row < kTileRows; ++row) {
    uint64_t bits = TileRowBits(tiles, row);
    while (bits != 0) {
      int first = 0, length = 0;
      TakeRun(bits, first, length);
      const auto width = static_cast<std::size_t>(length * kTileWidth);
      std::size_t at = static_cast<std::size_t>(row) * kTileRowBytes +
                       static_cast<std::size_t>(first * kTileWidth);
      for (int y = 0; y < kTileHeight; ++y, at += kSurfaceWidth) {
        std::memcpy(to + at, from + at, width);
      }
    }
  }
}

std::vector<PixelRect> TileAreas(const TileMask& tiles) {
  std::vector<PixelRect> areas;
  TileAreas(tiles, areas);
  return areas;
}

void TileAreas(const TileMask& tiles, std::vector<PixelRect>& areas) {
  areas.clear();
  if (tiles.none()) return;
  // The areas still open at the row above, by their first tile column; a row has at most one
  // run in two columns.
  std::array<std::size_t, kTileColumns / 2 + 1> open{}, next{};
  std::size_t openCount = 0;
  for (int row = 0; row < kTileRows; ++row) {
    uint64_t bits = TileRowBits(tiles, row);
    std::size_t nextCount = 0;
    while (bits != 0) {
      int first = 0, length = 0;
      TakeRun(bits, first, length);
      const PixelRect run{first * kTileWidth, row * kTileHeight, length * kTileWidth, kTileHeight};
      bool joined = false;
      for (std::size_t k = 0; k < openCount; ++k) {
        PixelRect& a = areas[open[k]];
        if (a.x == run.x && a.w == run.w && a.y + a.h == run.y) {
          a.h += kTileHeight;
          next[nextCount++] = open[k];
          joined = true;
          break;
        }
      }
      if (!joined) {
        next[nextCount++] = areas.size();
        areas.push_back(run);
      }
    }
    open = next;
    openCount = nextCount;
  }
}

PixelRect LetterBox(int windowWidth, int windowHeight) {
  PixelRect r;
  if (static_cast<int64_t>(windowWidth) * 3 > static_cast<int64_t>(windowHeight) * 4) {
    r.h = windowHeight;
    r.w = windowHeight * 4 / 3;
  } else {
    r.w = windowWidth;
    r.h = windowWidth * 3 / 4;
  }
  r.x = (windowWidth - r.w) / 2;
  r.y = (windowHeight - r.h) / 2;
  return r;
}

ScalePlan PlanScaling(int windowWidth, int windowHeight) {
  ScalePlan plan;
  plan.picture = LetterBox(windowWidth, windowHeight);
  plan.scaleX = std::max(1, (plan.picture.w + kSurfaceWidth - 1) / kSurfaceWidth);
  plan.scaleY = std::max(1, (plan.picture.h + kSurfaceHeight - 1) / kSurfaceHeight);
  return plan;
}

// The taps of each window column (or row) on the canvas: the canvas stretched by whole pixels
// to scale times its size, then sampled at the window's pixel centres, the first and last
// samples held at the edge.
std::vector<Scaler::Tap> Scaler::Taps(int canvasSize, int scale, int windowSize) {
  std::vector<Tap> taps(static_cast<std::size_t>(std::max(windowSize, 0)));
  if (windowSize <= 0) return taps;
  const int source = canvasSize * scale;
  const int step = static_cast<int>((int64_t{source} << 16) / windowSize);
  // The first window pixel's centre in source coordinates, rounded as the pass always has.
  const int start =
      static_cast<int>((int64_t{step} * (kFixedOne / 2) + 0x8000) >> 16) - kFixedOne / 2;
  int leftPad = 0, rightPad = 0;
  int64_t at = start;
  for (int i = 0; i < windowSize; ++i, at += step) {
    if (at < 0) {
      ++leftPad;
    } else if ((at >> 16) > source - 2) {
      ++rightPad;
    }
  }
  at = start;
  for (int i = 0; i < windowSize; ++i, at += step) {
    int index = 0, weight = 0;
    if (i < leftPad) {
      index = 0;
    } else if (i > windowSize - 1 - rightPad) {
      index = source - 1;
    } else {
      index = static_cast<int>(at >> 16);
      weight = static_cast<int>((at >> (16 - kWeightBits)) & (kWeightOne - 1));
    }
    Tap& t = taps[static_cast<std::size_t>(i)];
    t.first = static_cast<uint16_t>(index / scale);
    t.second = static_cast<uint16_t>(std::min(index + 1, source - 1) / scale);
    t.weight = static_cast<uint8_t>(weight);
    if (t.second == t.first || t.weight == 0) {
      t.second = t.first;
      t.weight = 0;
    }
  }
  return taps;
}

Scaler::Scaler(int windowWidth, int windowHeight, const WindowPalette& palette, bool vectors)
    : width_(std::max(windowWidth, 0)), height_(std::max(windowHeight, 0)), palette_(palette) {
  const ScalePlan plan = PlanScaling(width_, height_);
  picture_ = plan.picture;
  columns_ = Taps(kSurfaceWidth, plan.scaleX, picture_.w);
  rows_ = Taps(kSurfaceHeight, plan.scaleY, picture_.h);
  columnsBlend_ =
      std::any_of(columns_.begin(), columns_.end(), [](const Tap& t) { return t.weight != 0; });
  if (!columnsBlend_) {
    for (int x = 0; x < static_cast<int>(columns_.size()); ++x) {
      const int c = columns_[static_cast<std::size_t>(x)].first;
      if (runs_.empty() || runs_.back().column != c) runs_.push_back(Run{c, x});
      runs_.back().end = x + 1;
      runOf_.push_back(static_cast<int>(runs_.size()) - 1);
    }
    doubled_ = picture_.w == 2 * kSurfaceWidth;
    for (int x = 0; doubled_ && x < picture_.w; ++x) {
      doubled_ = columns_[static_cast<std::size_t>(x)].first == x / 2;
    }
#if defined(__x86_64__)
    avx2_ = vectors && doubled_ && HasAvx2();
#else
    (void)vectors;
#endif
  }

  // One blend table per row weight in use; slot 0 is weight 0, the palette itself.
  std::vector<int> weights{0};
  for (const Tap& r : rows_) {
    if (std::find(weights.begin(), weights.end(), r.weight) == weights.end()) {
      weights.push_back(r.weight);
    }
  }
  for (const Tap& r : rows_) {
    rowSlot_.push_back(static_cast<uint8_t>(std::find(weights.begin(), weights.end(), r.weight) -
                                            weights.begin()));
  }
  blends_.resize(weights.size() * 256);
  if (columnsBlend_) wide_.resize(weights.size() * 256);
  for (std::size_t slot = 0; slot < weights.size(); ++slot) {
    const int g = weights[slot];
    for (int pair = 0; pair < 256; ++pair) {
      const uint32_t a = palette_[static_cast<std::size_t>(pair >> 4)];
      const uint32_t b = palette_[static_cast<std::size_t>(pair & 15)];
      uint64_t lane[4];
      uint32_t narrow = 0;
      for (int k = 0; k < 4; ++k) {
        lane[k] = static_cast<uint64_t>(Channel(a, k) * (kWeightOne - g) + Channel(b, k) * g);
        narrow |= static_cast<uint32_t>(lane[k] >> kWeightBits) << (8 * k);
      }
      blends_[slot * 256 + static_cast<std::size_t>(pair)] = narrow;
      if (columnsBlend_) {
        wide_[slot * 256 + static_cast<std::size_t>(pair)] =
            Wide{lane[0] | lane[2] << 32, lane[1] | lane[3] << 32};
      }
    }
  }

  // Which window columns and rows read each canvas column and row.
  const auto readers = [](const std::vector<Tap>& taps, int size, std::vector<int>& first,
                          std::vector<int>& end) {
    first.assign(static_cast<std::size_t>(size), -1);
    end.assign(static_cast<std::size_t>(size), -1);
    for (int i = 0; i < static_cast<int>(taps.size()); ++i) {
      const Tap& t = taps[static_cast<std::size_t>(i)];
      for (int c = t.first; c <= t.second; ++c) {
        if (first[static_cast<std::size_t>(c)] < 0) first[static_cast<std::size_t>(c)] = i;
        end[static_cast<std::size_t>(c)] = i + 1;
      }
    }
  };
  readers(columns_, kSurfaceWidth, firstColumnOf_, endColumnOf_);
  readers(rows_, kSurfaceHeight, firstRowOf_, endRowOf_);
}

PixelRect Scaler::WindowArea(const PixelRect& canvasArea) const {
  const int x0 = std::max(canvasArea.x, 0);
  const int x1 = std::min(canvasArea.x + canvasArea.w, kSurfaceWidth);
  const int y0 = std::max(canvasArea.y, 0);
  const int y1 = std::min(canvasArea.y + canvasArea.h, kSurfaceHeight);
  const auto span = [](const std::vector<int>& first, const std::vector<int>& end, int from, int to,
                       int& lo, int& hi) {
    lo = -1;
    hi = -1;
    for (int c = from; c < to; ++c) {
      if (first[static_cast<std::size_t>(c)] < 0) continue;  // no window pixel reads it
      if (lo < 0) lo = first[static_cast<std::size_t>(c)];
      hi = end[static_cast<std::size_t>(c)];
    }
  };
  int left = 0, right = 0, top = 0, bottom = 0;
  span(firstColumnOf_, endColumnOf_, x0, x1, left, right);
  span(firstRowOf_, endRowOf_, y0, y1, top, bottom);
  if (left < 0 || top < 0) return PixelRect{};
  return PixelRect{picture_.x + left, picture_.y + top, right - left, bottom - top};
}

void Scaler::ScaleRow(const uint8_t* canvas, int row, int x0, int x1, uint32_t* out) const {
  const Tap& r = rows_[static_cast<std::size_t>(row)];
  const uint8_t* top = canvas + static_cast<std::size_t>(r.first) * kSurfaceWidth;
  const uint8_t* bottom = canvas + static_cast<std::size_t>(r.second) * kSurfaceWidth;
  const std::size_t slot = rowSlot_[static_cast<std::size_t>(row)];
  const uint32_t* blend = blends_.data() + slot * 256;
  const Tap* columns = columns_.data();
  if (doubled_) {
    // The default window: each canvas column is two window columns, looked up once.
    int x = x0;
    if (x & 1) out[x++ - x0] = blend[top[x0 / 2] << 4 | bottom[x0 / 2]];
#if defined(__x86_64__)
    if (avx2_) {
      const int vectorColumns = (x1 - x) / 16 * 8;
      DoubledRowAvx2(top, bottom, blend, x / 2, x / 2 + vectorColumns, out + (x - x0));
      x += 2 * vectorColumns;
    }
#endif
    for (; x + 1 < x1; x += 2) {
      const int c = x / 2;
      const uint32_t v = blend[top[c] << 4 | bottom[c]];
      out[x - x0] = v;
      out[x + 1 - x0] = v;
    }
    if (x < x1) out[x - x0] = blend[top[x / 2] << 4 | bottom[x / 2]];
    return;
  }
  if (!columnsBlend_) {
    // Each canvas column is looked up once and written to its whole run (two pixels at 1280).
    const Run* run = runs_.data() + runOf_[static_cast<std::size_t>(x0)];
    for (int x = x0; x < x1; ++run) {
      const uint32_t v = blend[top[run->column] << 4 | bottom[run->column]];
      const int end = std::min(run->end, x1);
      for (; x < end; ++x) out[x - x0] = v;
    }
    return;
  }
  const Wide* wide = wide_.data() + slot * 256;
  constexpr uint64_t kLanes = 0x000000FF000000FFull;
  for (int x = x0; x < x1; ++x) {
    const Tap& t = columns[x];
    const int a = t.first;
    if (t.weight == 0) {
      out[x - x0] = blend[top[a] << 4 | bottom[a]];
      continue;
    }
    const int b = t.second;
    const Wide& p = wide[top[a] << 4 | bottom[a]];
    const Wide& q = wide[top[b] << 4 | bottom[b]];
    const uint64_t wq = t.weight, wp = kWeightOne - t.weight;
    const uint64_t even = ((p.even * wp + q.even * wq) >> (2 * kWeightBits)) & kLanes;
    const uint64_t odd = ((p.odd * wp + q.odd * wq) >> (2 * kWeightBits)) & kLanes;
    out[x - x0] = static_cast<uint32_t>(even | even >> 16) | static_cast<uint32_t>(odd | odd >> 16)
                                                                 << 8;
  }
}

void Scaler::ScaleBand(const uint8_t* canvas, const PixelRect& area, uint32_t* band,
                       std::ptrdiff_t pitch, int top, int left) const {
  const int x0 = std::max(area.x, picture_.x) - picture_.x;
  const int x1 = std::min(area.x + area.w, picture_.x + picture_.w) - picture_.x;
  const int y0 = std::max(area.y, picture_.y) - picture_.y;
  const int y1 = std::min(area.y + area.h, picture_.y + picture_.h) - picture_.y;
  if (x0 >= x1 || y0 >= y1) return;
  // Where picture row y's pixels go, from column x0 on.
  const auto rowAt = [&](int y) {
    return band + (picture_.y + y - top) * pitch + (picture_.x + x0 - left);
  };
  for (int y = y0; y < y1; ++y) {
    const Tap& r = rows_[static_cast<std::size_t>(y)];
    if (y > y0) {
      // Window rows with the same taps as the one above are copies of it.
      const Tap& above = rows_[static_cast<std::size_t>(y - 1)];
      if (above.first == r.first && above.second == r.second && above.weight == r.weight) {
        std::memcpy(rowAt(y), rowAt(y - 1), static_cast<std::size_t>(x1 - x0) * 4);
        continue;
      }
    }
    ScaleRow(canvas, y, x0, x1, rowAt(y));
  }
}

void Scaler::ScaleWhole(const uint8_t* canvas, uint32_t* window, std::ptrdiff_t pitch) const {
  const uint32_t black = palette_[0];
  for (int y = 0; y < height_; ++y) {
    uint32_t* row = window + y * pitch;
    if (y < picture_.y || y >= picture_.y + picture_.h) {
      std::fill(row, row + width_, black);
      continue;
    }
    std::fill(row, row + picture_.x, black);
    std::fill(row + picture_.x + picture_.w, row + width_, black);
  }
  Scale(canvas, picture_, window, pitch);
}

void Scaler::ScaleAreas(const uint8_t* canvas, std::span<const PixelRect> canvasAreas,
                        uint32_t* window, std::ptrdiff_t pitch,
                        std::vector<PixelRect>& written) const {
  for (const PixelRect& area : canvasAreas) {
    const PixelRect to = WindowArea(area);
    if (to.Empty()) continue;
    Scale(canvas, to, window, pitch);
    written.push_back(to);
  }
}

}  // namespace zorbik

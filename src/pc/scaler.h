// From the 640x350 canvas of colour indices to the pixels of a window of any size: the 4:3
// picture letterboxed in the window, scaled "sharp bilinear" (whole pixels up to the next integer
// multiple, then linear down to the window). Pure C++: the window's pixel format enters only as
// the sixteen 32-bit values of the palette, each byte one 8-bit channel.
//
// Every window pixel depends on its own samples alone, so scaling a part of the window gives
// exactly the pixels the whole picture would have there.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pc/tiles.h"

namespace zorbik {

struct PixelRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool Empty() const { return w <= 0 || h <= 0; }
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// Of the candidate tiles (the others are known to be equal), copies those of from (a 640x350
// canvas) that differ from to into to, and marks them in changed.
void CopyChangedTiles(const uint8_t* from, uint8_t* to, const TileMask& candidates,
                      TileMask& changed);
// Copies the marked tiles of from into to.
void CopyTiles(const uint8_t* from, uint8_t* to, const TileMask& tiles);
// The marked tiles as few canvas rectangles: runs along each tile row, joined with the same run
// of the rows below.
std::vector<PixelRect> TileAreas(const TileMask& tiles);
// The same into areas, whose room is kept from one present to the next.
void TileAreas(const TileMask& tiles, std::vector<PixelRect>& areas);

// The window's pixel values of the sixteen colours.
using WindowPalette = std::array<uint32_t, 16>;

// The 4:3 picture centred in a window of that size, black bars beside or above it.
PixelRect LetterBox(int windowWidth, int windowHeight);

// Sharp bilinear, for every path that scales: the canvas stretched by whole pixels to the next
// integer multiple of its size at least as large as the picture, then smoothly down to it, so the
// pixels stay crisp at any size and no row comes out thicker than another.
struct ScalePlan {
  PixelRect picture;           // where the picture goes in the window
  int scaleX = 1, scaleY = 1;  // the whole-pixel stretch before the smooth pass
};
ScalePlan PlanScaling(int windowWidth, int windowHeight);

class Scaler {
 public:
  // The sample positions and blend weights for this window size, worked out once. vectors:
  // the processor's vector instructions may serve where they are faster (false for the plain
  // path alone, which gives the same pixels).
  Scaler(int windowWidth, int windowHeight, const WindowPalette& palette, bool vectors = true);

  int Width() const { return width_; }
  int Height() const { return height_; }
  const PixelRect& Picture() const { return picture_; }

  // The window pixels whose samples read any canvas pixel of area (empty when area is).
  PixelRect WindowArea(const PixelRect& canvasArea) const;

  // Writes the window pixels of area (window coordinates, clipped to the picture) from canvas
  // (640x350 indices). window is the whole window, pitch pixels a row.
  void Scale(const uint8_t* canvas, const PixelRect& area, uint32_t* window,
             std::ptrdiff_t pitch) const {
    ScaleBand(canvas, area, window, pitch, 0, 0);
  }
  // The same into a band whose first pixel is window pixel (left, top): the pixel (x, y) goes
  // to band[(y - top) * pitch + x - left], so the band need only hold the area.
  void ScaleBand(const uint8_t* canvas, const PixelRect& area, uint32_t* band, std::ptrdiff_t pitch,
                 int top, int left) const;
  // The whole window: the picture and the black bars around it.
  void ScaleWhole(const uint8_t* canvas, uint32_t* window, std::ptrdiff_t pitch) const;
  // The window areas that read the canvas areas, scaled; each area written is appended to
  // written (areas of neighbouring canvas areas may overlap by a pixel or two).
  void ScaleAreas(const uint8_t* canvas, std::span<const PixelRect> canvasAreas, uint32_t* window,
                  std::ptrdiff_t pitch, std::vector<PixelRect>& written) const;

 private:
  // One window column or row: the canvas column (row) of its two taps and the weight of the
  // second, 0 to 128. A single tap has second == first and weight 0.
  struct Tap {
    uint16_t first, second;
    uint8_t weight;
  };
  // A blend of two colours by one row weight, with 16 bits a channel so that the column blend
  // rounds once, as the smooth pass always has: channels 0 and 2, and 1 and 3.
  struct Wide {
    uint64_t even, odd;
  };

  static std::vector<Tap> Taps(int canvasSize, int scale, int windowSize);
  // Picture columns x0 to x1 of picture row row; out holds column x0.
  void ScaleRow(const uint8_t* canvas, int row, int x0, int x1, uint32_t* out) const;

  int width_, height_;
  PixelRect picture_;
  WindowPalette palette_;
  std::vector<Tap> columns_, rows_;  // by picture column and row
  // Where no column blends: the runs of picture columns that show one canvas column each, and
  // the run each picture column lies in.
  struct Run {
    int column, end;
  };
  std::vector<Run> runs_;
  std::vector<int> runOf_;
  std::vector<uint8_t> rowSlot_;  // the blend table of each picture row
  bool columnsBlend_ = false;     // some column blends two canvas columns
  bool doubled_ = false;          // each canvas column is two picture columns, in order
  bool avx2_ = false;             // ... looked up eight at a time
  // Per blend slot, 256 entries by (first colour * 16 + second colour).
  std::vector<uint32_t> blends_;
  std::vector<Wide> wide_;
  // The picture columns that read each canvas column, as a range (for the areas).
  std::vector<int> firstColumnOf_, endColumnOf_, firstRowOf_, endRowOf_;
};

}  // namespace zorbik

// The 640x350 raster of colour indices and every drawing operation the game uses.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include "pc/tiles.h"

namespace zorbik {

constexpr int kSurfaceWidth = 640;
constexpr int kSurfaceHeight = 350;
// The longest text a single DrawText is given.
constexpr std::size_t kTextCapacity = 255;

enum Font : int16_t {
  FontBitmap = 0,
  FontTriplex = 1,
  FontSmall = 2,
  FontSans = 3,
  FontGothic = 4
};
enum DrawMode : int16_t { Copy = 0, Xor = 1 };
enum FillPattern : int16_t { Solid = 1, DotFill = 11 };
enum TextDirection : int16_t { Horizontal = 0, Vertical = 1 };

// Results of opening the display, as the game tests them.
constexpr int16_t kGraphicsDriver = 9;
constexpr int16_t kInvalidDriver = -4;
constexpr int16_t kFontNotFound = -8;
constexpr int16_t kInvalidMode = -10;

class Surface {
 public:
  static constexpr int16_t MaxX = kSurfaceWidth - 1;
  static constexpr int16_t MaxY = kSurfaceHeight - 1;

  // blankTextScreen: what LeaveGraphics does to the text screen, as a mode set did (blanks it).
  explicit Surface(std::function<void()> blankTextScreen = {});

  // The surface's own state back to defaults; the display mode is left alone.
  void ResetState();

  int16_t InstallDriver();
  int16_t InstallFont(Font font);
  // Shows the raster cleared; hands back the driver number or a failure code.
  int16_t OpenGraphics(int16_t driver, int16_t mode);
  void EnterGraphicsMode(int16_t mode);
  void LeaveGraphics();
  bool GraphicsShown() const { return graphicsShown_; }
  // Whether the machine has a display to show graphics on; without one OpenGraphics fails.
  void SetDisplayPresent(bool present) { displayPresent_ = present; }

  void SetView(int left, int top, int right, int bottom, bool clip);
  void ClearView();
  void SetColour(int colour);
  int Colour() const { return colour_; }
  void SetDrawMode(DrawMode mode);
  void SetPen(int style, int pattern, int thickness);
  void SetFill(FillPattern pattern, int colour);
  void SetFont(Font font, TextDirection direction, int size);

  void DrawLine(int x1, int y1, int x2, int y2);
  void DrawRectangle(int x1, int y1, int x2, int y2);
  void DrawCircle(int x, int y, int r);
  void FillBar(int x1, int y1, int x2, int y2);
  void FloodFill(int x, int y, int border);
  void PlotPixel(int x, int y, int colour);
  // Text is code page 437. capacity: how many letters the text's place holds; the stroke faces
  // spell a letter they lack without its accent, and the sharp s as "ss" only where that fits.
  void DrawText(int x, int y, std::string_view text, std::size_t capacity = kTextCapacity);
  // Width and height in pixels of a text in the current font, direction and size.
  // For vertical text the width runs up the screen and the height across it.
  int TextWidth(std::string_view text, std::size_t capacity = kTextCapacity) const;
  int TextHeight() const;

  std::size_t SaveSize(int x1, int y1, int x2, int y2) const;
  void SaveImage(int x1, int y1, int x2, int y2, std::vector<uint8_t>& buffer) const;
  void RestoreImage(int x, int y, const std::vector<uint8_t>& buffer);

  // Absolute read of the visible page; off the surface reads 0.
  int Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= kSurfaceWidth || y >= kSurfaceHeight) return 0;
    return pixels_[static_cast<std::size_t>(y) * kSurfaceWidth + static_cast<std::size_t>(x)];
  }
  const std::array<uint8_t, kSurfaceWidth * kSurfaceHeight>& Pixels() const { return pixels_; }
  // How often each tile has been drawn on: a tile whose count is as it was holds the pixels it
  // held then, so a display need only compare the tiles whose counts moved.
  const std::array<uint32_t, kTileCount>& TileWrites() const { return tileWrites_; }

  // The current drawing state, for callers that must leave it as they found it.
  int ViewLeft() const { return viewLeft_; }
  int ViewTop() const { return viewTop_; }
  int ViewRight() const { return viewRight_; }
  int ViewBottom() const { return viewBottom_; }
  bool Clipping() const { return clip_; }
  DrawMode WriteMode() const { return drawMode_; }
  int Thickness() const { return thickness_; }
  FillPattern Fill() const { return fillPattern_; }
  int FillColour() const { return fillColour_; }
  Font CurrentFont() const { return font_; }
  TextDirection Direction() const { return direction_; }
  int FontSize() const { return fontSize_; }

 private:
  struct Bounds {
    int left, top, right, bottom;  // absolute, inclusive
  };

  // Every pixel written is stored by Store, the write mode applied; whatever lies outside the
  // limits (the surface, or a clipping viewport) is dropped before, and the tile it lies in is
  // counted as drawn on.
  static void Store(uint8_t& p, int colour, DrawMode mode) {
    p = static_cast<uint8_t>(mode == Xor ? (p ^ colour) & 15 : colour);
  }
  // Counts the tiles of row y from x1 to x2 (absolute, within the limits) as drawn on.
  void TilesWritten(int y, int x1, int x2) {
    if (x1 > x2) return;
    uint32_t* counts = tileWrites_.data() + TileAt(0, y);
    for (int column = x1 / kTileWidth; column <= x2 / kTileWidth; ++column) ++counts[column];
  }
  // The same run in Copy, a block at a time: one colour, or when `pattern` is given each
  // pixel x from pattern[x]. Fills and clears go this way, since a capture may fill the screen.
  void PutSpan(int y, int x1, int x2, int colour, const uint8_t* pattern) {
    if (y < limits_.top || y > limits_.bottom) return;
    const int from = x1 > limits_.left ? x1 : limits_.left;
    const int to = x2 < limits_.right ? x2 : limits_.right;
    if (from > to) return;
    TilesWritten(y, from, to);
    uint8_t* row = pixels_.data() + static_cast<std::size_t>(y) * kSurfaceWidth;
    const auto count = static_cast<std::size_t>(to - from + 1);
    if (pattern != nullptr) {
      std::memcpy(row + from, pattern + from, count);
    } else {
      std::memset(row + from, colour, count);
    }
  }
  void Put(int x, int y, int colour, DrawMode mode) {
    if (x < limits_.left || x > limits_.right || y < limits_.top || y > limits_.bottom) return;
    ++tileWrites_[TileAt(x, y)];
    Store(pixels_[static_cast<std::size_t>(y) * kSurfaceWidth + static_cast<std::size_t>(x)],
          colour, mode);
  }
  void PutView(int x, int y, int colour, DrawMode mode) {
    Put(x + viewLeft_, y + viewTop_, colour, mode);
  }
  void FillRun(int y, int x1, int x2);  // absolute; the fill style, in Copy
  void UpdateClip();
  void ThinLine(int x1, int y1, int x2, int y2, int colour, DrawMode mode);
  void DrawStrokeText(int x, int y, std::string_view text);
  void DrawBitmapText(int x, int y, std::string_view text);

  std::function<void()> blankTextScreen_;
  std::array<uint8_t, kSurfaceWidth * kSurfaceHeight> pixels_{};
  std::array<uint32_t, kTileCount> tileWrites_{};
  // FloodFill's scratch. The mask is nonzero where the fill may not go (border, or visited);
  // a row of it is built the first time a fill reaches that row, which fillRowStamp_ records
  // against fillStamp_, so no fill pays for clearing the rows it never meets.
  std::vector<uint8_t> fillMask_;
  std::array<uint32_t, kSurfaceHeight> fillRowStamp_{};
  uint32_t fillStamp_ = 0;
  std::vector<int> fillStack_;  // pending seeds, as pixel indices
  // DotFill's eight rows laid out across the screen, in dotColour_ and Black.
  std::array<uint8_t, 8 * kSurfaceWidth> dotRows_{};
  int dotColour_ = -1;
  bool displayPresent_ = true;
  bool graphicsShown_ = false;
  Bounds limits_{0, 0, MaxX, MaxY};  // where pixels may land: the surface or the clipping view
  int viewLeft_ = 0, viewTop_ = 0, viewRight_ = MaxX, viewBottom_ = MaxY;
  bool clip_ = false;
  int colour_ = 15;
  DrawMode drawMode_ = Copy;
  int thickness_ = 1;
  FillPattern fillPattern_ = Solid;
  int fillColour_ = 15;
  Font font_ = FontBitmap;
  TextDirection direction_ = Horizontal;
  int fontSize_ = 1;
};

}  // namespace zorbik

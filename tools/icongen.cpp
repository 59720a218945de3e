// icongen: the game's icon, drawn with the game's own surface: the blue frame round the red
// field, one capture cut off by a blue trail, and a meanie's fan of Xor copies.
//
//   icongen OUT_DIR WINDOW_ICON.cpp
//
// Writes OUT_DIR/zorbik-<size>.png for each size of the desktop's icon theme, and the pixels of
// the window's icon as C++.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "pc/palette.h"
#include "pc/surface.h"

namespace {

using namespace zorbik;

constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
constexpr int kWindowIconSize = 64;
// Each icon is drawn this many times larger and averaged down, so lines finer than one of its
// pixels still show, in their colour, as they would on the game's own screen seen from afar.
constexpr int kMaxDrawSize = 256;

// The meanie's fan, oldest copy first: one end of the line swings across the field while the
// other creeps, and each copy shows its own colour on the red (they go on in Xor, as in the
// game, so where copies cross they mix). Ends are fractions of the picture.
struct Fan {
  double fromX1, fromY1, toX1, toY1;  // the swinging end, first and last copy
  double fromX2, fromY2, toX2, toY2;  // the creeping end
};
constexpr Fan kFan = {0.40, 0.47, 0.76, 0.16, 0.84, 0.70, 0.86, 0.52};
constexpr int kFanColours[] = {LightCyan,    Yellow,    LightGreen, White,
                               LightMagenta, LightBlue, White};

struct Picture {
  int size;
  std::vector<uint32_t> argb;  // size x size, row by row
};

int At(double fraction, int d) {
  return static_cast<int>(std::lround(fraction * (d - 1)));
}

// A line `width` pixels wide: that many one-pixel lines side by side across its major axis, the
// way the game's thick pen lays its three.
void WideLine(Surface& s, int x1, int y1, int x2, int y2, int width) {
  const bool shallow = std::abs(x2 - x1) >= std::abs(y2 - y1);
  for (int i = 0; i < width; ++i) {
    const int o = i - width / 2;
    if (shallow) {
      s.DrawLine(x1, y1 + o, x2, y2 + o);
    } else {
      s.DrawLine(x1 + o, y1, x2 + o, y2);
    }
  }
}

// The picture, size x size pixels drawn `scale` times larger in the top left corner of the
// surface. Returns the margin left transparent round the frame, in surface pixels.
int Draw(Surface& s, int size, int scale) {
  s.ResetState();
  s.SetView(0, 0, Surface::MaxX, Surface::MaxY, false);
  s.ClearView();
  const int d = size * scale;
  // The frame's edges fall on whole pixels of the icon, so small icons stay sharp.
  const auto whole = [&](double pixels, int least) {
    return scale * std::max(least, static_cast<int>(std::lround(pixels)));
  };
  const int margin = whole(size / 32.0, 0);
  const int frame = whole(size / 10.0, 2);
  const int line = std::max(scale, static_cast<int>(std::lround(d / 48.0)));
  const int first = margin, last = d - 1 - margin;
  const int inFirst = first + frame, inLast = last - frame;

  s.SetFill(Solid, Blue);
  s.FillBar(first, first, last, last);
  s.SetFill(Solid, Red);
  s.FillBar(inFirst, inFirst, inLast, inLast);

  // The capture: a trail up from the bottom of the frame and across to its side, closed, so it
  // turned blue and the part it cut off was filled, up to the blue round it.
  const int cutX = At(0.42, d), cutY = At(0.60, d);
  s.SetColour(Blue);
  WideLine(s, cutX, inLast + 1, cutX, cutY, line);
  WideLine(s, cutX, cutY, inFirst - 1, cutY, line);
  s.SetFill(Solid, Yellow);
  s.FloodFill((inFirst + cutX) / 2, (cutY + inLast) / 2, Blue);

  s.SetDrawMode(Xor);
  const int copies = static_cast<int>(std::size(kFanColours));
  for (int i = 0; i < copies; ++i) {
    const double t = static_cast<double>(i) / (copies - 1);
    const auto mix = [t](double from, double to) { return from + (to - from) * t; };
    s.SetColour(kFanColours[i] ^ Red);
    WideLine(s, At(mix(kFan.fromX1, kFan.toX1), d), At(mix(kFan.fromY1, kFan.toY1), d),
             At(mix(kFan.fromX2, kFan.toX2), d), At(mix(kFan.fromY2, kFan.toY2), d), line);
  }
  s.SetDrawMode(Copy);
  return margin;
}

Picture Render(Surface& s, int size) {
  const int scale = std::max(1, kMaxDrawSize / size);
  const int d = size * scale;
  const int margin = Draw(s, size, scale);
  Picture p{size, std::vector<uint32_t>(static_cast<std::size_t>(size) * size)};
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      int r = 0, g = 0, b = 0, covered = 0;
      for (int sy = y * scale; sy < (y + 1) * scale; ++sy) {
        for (int sx = x * scale; sx < (x + 1) * scale; ++sx) {
          if (sx < margin || sy < margin || sx > d - 1 - margin || sy > d - 1 - margin) continue;
          const Rgb& c = kPalette[static_cast<std::size_t>(s.Pixel(sx, sy))];
          r += c.r;
          g += c.g;
          b += c.b;
          ++covered;
        }
      }
      uint32_t argb = 0;
      if (covered > 0) {
        const auto avg = [&](int sum) {
          return static_cast<uint32_t>((sum + covered / 2) / covered);
        };
        const uint32_t alpha =
            static_cast<uint32_t>((255 * covered + scale * scale / 2) / (scale * scale));
        argb = alpha << 24 | avg(r) << 16 | avg(g) << 8 | avg(b);
      }
      p.argb[static_cast<std::size_t>(y) * size + static_cast<std::size_t>(x)] = argb;
    }
  }
  return p;
}

bool WritePng(const Picture& p, const std::string& path) {
  std::vector<uint8_t> rgba;
  rgba.reserve(p.argb.size() * 4);
  for (uint32_t v : p.argb) {
    rgba.push_back(static_cast<uint8_t>(v >> 16));
    rgba.push_back(static_cast<uint8_t>(v >> 8));
    rgba.push_back(static_cast<uint8_t>(v));
    rgba.push_back(static_cast<uint8_t>(v >> 24));
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(p.size);
  image.height = static_cast<png_uint_32>(p.size);
  image.format = PNG_FORMAT_RGBA;
  if (png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) == 0) {
    std::fprintf(stderr, "icongen: %s: %s\n", path.c_str(), image.message);
    return false;
  }
  return true;
}

bool WriteSource(const Picture& p, const std::string& path) {
  std::ofstream out(path);
  out << "// Generated by tools/icongen from the game's own drawing; do not edit.\n"
         "#include \"desktop/window_icon.h\"\n\n"
         "namespace zorbik {\n\n"
         "namespace {\n"
         "constexpr uint32_t kPixels["
      << p.argb.size() << "] = {";
  for (std::size_t i = 0; i < p.argb.size(); ++i) {
    if (i % 8 == 0) out << "\n   ";
    char hex[16];
    std::snprintf(hex, sizeof hex, " 0x%08x,", p.argb[i]);
    out << hex;
  }
  out << "\n};\n}  // namespace\n\n"
         "IconImage WindowIcon() {\n  return {"
      << p.size << ", " << p.size
      << ", kPixels};\n}\n\n"
         "}  // namespace zorbik\n";
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: icongen OUT_DIR WINDOW_ICON.cpp\n");
    return 2;
  }
  const std::string dir = argv[1];
  Surface surface;
  for (int size : kSizes) {
    if (!WritePng(Render(surface, size), dir + "/zorbik-" + std::to_string(size) + ".png")) {
      return 1;
    }
  }
  if (!WriteSource(Render(surface, kWindowIconSize), argv[2])) {
    std::fprintf(stderr, "icongen: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}

#include "desktop/screenshot.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

#include "desktop/png_file.h"
#include "pc/files.h"
#include "pc/palette.h"
#include "pc/text_render.h"

namespace zorbik {

std::string NextScreenshotName(const std::filesystem::path& dir) {
  constexpr std::string_view kPrefix = "zorbik-";
  constexpr std::string_view kSuffix = ".png";
  long highest = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() <= kPrefix.size() + kSuffix.size() || !name.starts_with(kPrefix) ||
        !name.ends_with(kSuffix)) {
      continue;
    }
    const std::string digits =
        name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    if (digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      continue;
    }
    highest = std::max(highest, std::stol(digits));
  }
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "zorbik-%04ld.png", highest + 1);
  return buffer;
}

bool SaveScreenshot(const std::filesystem::path& dir, const Frame& frame, bool blink, bool cursor) {
  // The canvas as shown: its 640x350 pixels in the palette's colours, the 4:3 stretch left to
  // the viewer, so each pixel of the game is one pixel of the file.
  const auto shown = std::make_unique<Raster>();
  RenderFrame(frame, blink, cursor, *shown);
  std::vector<uint8_t> rgb(shown->size() * 3);
  for (std::size_t i = 0; i < shown->size(); ++i) {
    const Rgb& c = kPalette[(*shown)[i] & 15];
    rgb[i * 3] = c.r;
    rgb[i * 3 + 1] = c.g;
    rgb[i * 3 + 2] = c.b;
  }
  // "." rather than the current path by name: a folder removed under the game has none.
  const std::filesystem::path to = dir.empty() ? "." : dir;
  const std::string name = NextScreenshotName(to);
  errno = 0;
  if (WritePng(to / name, kSurfaceWidth, kSurfaceHeight, rgb)) return true;
  const int error = errno != 0 ? errno : EIO;
  std::fprintf(stderr, "zorbik: the screenshot could not be saved: %s\n",
               FailureReason({WriteFailure::Kind::kSystem, error}, name).c_str());
  return false;
}

}  // namespace zorbik

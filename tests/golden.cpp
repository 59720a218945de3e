/*
 * Checks a drawn picture, held as one palette index per pixel, against a stored PNG, or writes
 * that PNG anew when the environment asks for it. MatchesGolden drives the rest: ReadPalettePng
 * turns the stored colours back into indices, a scan counts and bounds the differences, and
 * WritePalettePng saves the drawn picture and the DiffMap after a mismatch. Writing and reading
 * both go through kPalette, so goldens written with other palette colours no longer read back.
 */
#include "golden.h"

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <string_view>
#include <vector>

#include "desktop/png_file.h"
#include "pc/palette.h"

namespace zorbik {

namespace {

// Indexed by palette number, so the order must follow the palette: 12 is LightRed.
constexpr std::string_view kColourNames[16] = {
    "Black",    "Blue",         "Green",    "Cyan",      "Red",        "Magenta",
    "Brown",    "LightGray",    "DarkGray", "LightBlue", "LightGreen", "LightCyan",
    "LightRed", "LightMagenta", "Yellow",   "White"};

// The mask keeps the lookup within the 16 names, while the number is printed unmasked: 17 would
// give "17 (Blue)".
std::string Describe(int colour) {
  std::ostringstream out;
  out << colour << " (" << kColourNames[colour & 15] << ")";
  return out.str();
}

// The differing pixels in Yellow over a dimmed copy of the golden picture (Black stays Black,
// every other colour turns DarkGray).
Raster DiffMap(const Raster& golden, const Raster& picture) {
  Raster map{};
  for (std::size_t i = 0; i < map.size(); ++i) {
    if (golden[i] == picture[i]) {
      // A matching Yellow pixel turns DarkGray as well, so Yellow in the map always means a
      // difference.
      map[i] = golden[i] == Black ? Black : DarkGray;
    } else {
      map[i] = Yellow;
    }
  }
  return map;
}

}  // namespace

bool GoldenUpdateRequested() {
  // Unset, empty and exactly "0" mean no; any other text, even "no", means yes.
  const char* value = std::getenv("ZORBIK_UPDATE_GOLDENS");
  return value != nullptr && *value != '\0' && std::string_view(value) != "0";
}

bool WritePalettePng(const std::filesystem::path& path, const Raster& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = kSurfaceWidth;
  image.height = kSurfaceHeight;
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = static_cast<png_uint_32>(kPalette.size());
  std::vector<png_byte> colours;
  // Entries go in palette order, so a pixel byte n selects kPalette[n] in the file.
  for (const Rgb& c : kPalette) colours.insert(colours.end(), {c.r, c.g, c.b});
  const bool ok = png_image_write_to_file(&image, path.c_str(), 0, picture.data(), kSurfaceWidth,
                                          colours.data()) != 0;
  png_image_free(&image);
  return ok;
}

// A failure at some pixel leaves the earlier ones already stored in picture, so use it only after
// true is returned.
bool ReadPalettePng(const std::filesystem::path& path, Raster& picture, std::string& error) {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  if (!ReadPng(path, width, height, rgb)) {
    error = "cannot read " + path.string() + " as a PNG";
    return false;
  }
  // Must come before the loop, which steps through rgb by the size of picture.
  if (width != kSurfaceWidth || height != kSurfaceHeight) {
    error = path.string() + " is " + std::to_string(width) + "x" + std::to_string(height) +
            ", not 640x350";
    return false;
  }
  for (std::size_t i = 0; i < picture.size(); ++i) {
    const uint8_t* p = &rgb[i * 3];
    int found = -1;
    // The lowest matching index wins. Two palette entries with equal RGB would break the round
    // trip for the higher one.
    for (std::size_t c = 0; c < kPalette.size() && found < 0; ++c) {
      if (kPalette[c].r == p[0] && kPalette[c].g == p[1] && kPalette[c].b == p[2]) {
        found = static_cast<int>(c);
      }
    }
    if (found < 0) {
      std::ostringstream out;
      // Index 3209 is reported as (9, 5), as 3209 = 5 * 640 + 9. The int{} casts print the bytes
      // as numbers, not characters.
      out << path.string() << ": pixel (" << i % kSurfaceWidth << ", " << i / kSurfaceWidth
          << ") is RGB " << int{p[0]} << "," << int{p[1]} << "," << int{p[2]}
          << ", not a palette colour";
      error = out.str();
      return false;
    }
    picture[i] = static_cast<uint8_t>(found);
  }
  return true;
}

::testing::AssertionResult MatchesGolden(const Raster& picture, const std::string& name) {
  const std::filesystem::path golden = std::filesystem::path(ZORBIK_GOLDEN_DIR) / (name + ".png");
  // Returns before any golden is read, so a missing one can be created, and a test passes here
  // without comparing anything.
  if (GoldenUpdateRequested()) {
    if (!WritePalettePng(golden, picture)) {
      return ::testing::AssertionFailure() << "cannot write " << golden;
    }
    std::cout << "wrote " << golden.string() << "\n";
    return ::testing::AssertionSuccess();
  }

  auto expected = std::make_unique<Raster>();
  std::string error;
  if (!std::filesystem::exists(golden)) {
    return ::testing::AssertionFailure()
           << "no golden picture " << golden.string()
           << "; write it with ZORBIK_UPDATE_GOLDENS=1 build/zorbik_tests --gtest_filter='Golden*'"
           << " and look at it before committing it";
  }
  if (!ReadPalettePng(golden, *expected, error)) return ::testing::AssertionFailure() << error;

  int differing = 0;
  int firstX = -1, firstY = -1;
  // The bounds start inside out, so the first differing pixel sets all four. Differences at (306,
  // 181) and (600, 300) give (306, 181)-(600, 300).
  int left = kSurfaceWidth, top = kSurfaceHeight, right = -1, bottom = -1;
  for (int y = 0; y < kSurfaceHeight; ++y) {
    for (int x = 0; x < kSurfaceWidth; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * kSurfaceWidth + x;
      if ((*expected)[i] == picture[i]) continue;
      // Rows are scanned from the top and each from the left, so the first difference is the
      // leftmost one in the topmost differing row.
      if (differing++ == 0) {
        firstX = x;
        firstY = y;
      }
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  const std::filesystem::path outDir(ZORBIK_GOLDEN_OUT);
  const std::filesystem::path actualPath = outDir / (name + ".actual.png");
  const std::filesystem::path diffPath = outDir / (name + ".diff.png");
  // With an error code the filesystem calls below report instead of throwing, so a failed clean-up
  // cannot fail a matching picture.
  std::error_code ignored;
  if (differing == 0) {
    // Pictures of an earlier failure would only mislead now.
    std::filesystem::remove(actualPath, ignored);
    std::filesystem::remove(diffPath, ignored);
    return ::testing::AssertionSuccess();
  }

  std::filesystem::create_directories(outDir, ignored);
  // True only when both files were written; if the first fails, the second is not tried and the
  // message names neither.
  const bool written = WritePalettePng(actualPath, picture) &&
                       WritePalettePng(diffPath, DiffMap(*expected, picture));

  const std::size_t first = static_cast<std::size_t>(firstY) * kSurfaceWidth + firstX;
  auto failure = ::testing::AssertionFailure();
  failure << name << " differs from " << golden.string() << " in " << differing
          << " pixels, within (" << left << ", " << top << ")-(" << right << ", " << bottom
          << "); the first is (" << firstX << ", " << firstY << "): golden "
          << Describe((*expected)[first]) << ", drawn " << Describe(picture[first]) << ".\n";
  if (written) {
    failure << "Drawn: " << actualPath.string() << "\nDifferences in Yellow: " << diffPath.string()
            << "\n";
  } else {
    failure << "(could not write the pictures to " << outDir.string() << ")\n";
  }
  failure << "If the change is meant, write the goldens again (tests/golden/README.md).";
  return failure;
}

}  // namespace zorbik

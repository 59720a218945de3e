// Fixed screens compared pixel for pixel with the pictures kept in tests/golden/.
//
// ZORBIK_UPDATE_GOLDENS=1 in the environment writes the pictures instead of comparing them (see
// tests/golden/README.md). On a mismatch the picture drawn and a map of the differing pixels are
// written to the build directory, and the message names the first differing pixel and the count.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pc/text_render.h"

namespace zorbik {

// ZORBIK_UPDATE_GOLDENS is set (and not 0): the pictures are being written, not compared.
bool GoldenUpdateRequested();

// The picture drawn matches tests/golden/<name>.png, colour for colour of the palette.
::testing::AssertionResult MatchesGolden(const Raster& picture, const std::string& name);

// A picture as a PNG in the palette's colours, and back. Reading fails on a picture of another
// size or with a colour outside the palette; the reason goes to error.
bool WritePalettePng(const std::filesystem::path& path, const Raster& picture);
bool ReadPalettePng(const std::filesystem::path& path, Raster& picture, std::string& error);

}  // namespace zorbik

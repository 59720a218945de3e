// PNG files of the canvas, for F12 and the tests: 8-bit RGB, no palette, so that any viewer and
// any image tool reads every pixel's colour exactly.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace zorbik {

// Writes width x height pixels, three bytes (R, G, B) each, row by row. False when the file
// cannot be written. The file appears whole or not at all: no half-written file is ever seen
// under its name.
bool WritePng(const std::filesystem::path& path, int width, int height,
              const std::vector<uint8_t>& rgb);

// Reads an 8-bit RGB or RGBA PNG into rgb (three bytes a pixel); false when it is not one.
bool ReadPng(const std::filesystem::path& path, int& width, int& height, std::vector<uint8_t>& rgb);

}  // namespace zorbik

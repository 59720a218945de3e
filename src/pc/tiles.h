// The 640x350 canvas in tiles of 16x14 pixels (two text cells): the unit in which the surface
// notes what it drew on and the display finds, copies and shows what changed.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>

namespace zorbik {

constexpr int kTileWidth = 16;
constexpr int kTileHeight = 14;
constexpr int kTileColumns = 640 / kTileWidth;
constexpr int kTileRows = 350 / kTileHeight;
constexpr std::size_t kTileCount = std::size_t{kTileColumns} * kTileRows;
using TileMask = std::bitset<kTileCount>;

// The tile that holds canvas pixel (x, y).
constexpr std::size_t TileAt(int x, int y) {
  return static_cast<std::size_t>(y / kTileHeight * kTileColumns + x / kTileWidth);
}

// One row of tiles of a mask, bit c for column c.
inline uint64_t TileRowBits(const TileMask& tiles, int row) {
  static_assert(kTileColumns <= 64);
  static const TileMask kRowBits{(uint64_t{1} << kTileColumns) - 1};
  return ((tiles >> static_cast<std::size_t>(row * kTileColumns)) & kRowBits).to_ullong();
}

}  // namespace zorbik

// Draws the 80x25 text cells into a 640x350 raster of colour indices with the 8x14 face.
#pragma once

#include <array>
#include <cstdint>

#include "pc/machine.h"

namespace zorbik {

using Raster = std::array<uint8_t, kSurfaceWidth * kSurfaceHeight>;

// blinkVisible: whether characters with the blink bit show in this phase; cursorOn: whether the
// underline cursor shows in this phase (it also needs frame.cursorVisible).
void RenderTextFrame(const Frame& frame, bool blinkVisible, bool cursorOn, Raster& out);

// One cell (0-based column and row) of the same picture, its cursor included, drawn over out.
void RenderTextCell(const Frame& frame, int column, int row, bool blinkVisible, bool cursorOn,
                    Raster& out);

// The raster the display shows for a frame: graphics as is, text rendered.
void RenderFrame(const Frame& frame, bool blinkVisible, bool cursorOn, Raster& out);

}  // namespace zorbik
